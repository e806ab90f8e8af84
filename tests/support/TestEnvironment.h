#pragma once

#include <string>

namespace corvalin::test
{
/** The temporary home folder that HOME and the XDG folders point at for this test run. */
const std::string& temporaryHome();

/** Points HOME and the XDG folders at a new temporary folder; removed again at exit. */
void isolateUserFolders();
} // namespace corvalin::test
