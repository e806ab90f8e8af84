#pragma once

#include <string>

namespace corvalin::test
{
/** The temporary home folder that HOME and the XDG folders point at for this test run. */
const std::string& temporaryHome();

/** Points HOME and the XDG folders at a new temporary folder, removed again at exit, and keeps the
    framework off any X display that DISPLAY does not name. */
void isolateUserFolders();
} // namespace corvalin::test
