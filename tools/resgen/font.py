"""The embedded typeface: Manrope SemiBold from Debian's fonts-manrope
(SIL Open Font License 1.1), carried under the file name the code expects."""

import os
import shutil

PACKAGE = "fonts-manrope"
SOURCE = "/usr/share/fonts/truetype/manrope/Manrope-SemiBold.ttf"
LICENCE = "/usr/share/doc/fonts-manrope/copyright"
NAME = "Vogie-SemiBoldExpanded.ttf"
LICENCE_NAME = "LICENSE-font.txt"


def install(resdir):
    """Copy the font and its licence from the installed package. Without the
    package the copies already in resdir are kept, so regenerating everything
    else does not need it."""
    dst = os.path.join(resdir, NAME)
    if os.path.exists(SOURCE):
        shutil.copyfile(SOURCE, dst)
        with open(LICENCE, encoding="utf-8") as f:
            text = f.read()
        with open(os.path.join(resdir, LICENCE_NAME), "w", encoding="utf-8") as f:
            f.write("%s is Manrope SemiBold, copied unchanged from Debian's %s package\n"
                    "(%s). Its licence, from that package:\n\n" % (NAME, PACKAGE, os.path.basename(SOURCE)))
            f.write(text)
    elif not os.path.exists(dst):
        raise SystemExit("%s is missing: install Debian's %s" % (NAME, PACKAGE))
    return dst
