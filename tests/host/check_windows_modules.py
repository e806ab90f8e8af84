"""Reads the built Windows modules as files, as Windows shows them to users and hosts: the version
resource of each (printed, then checked), the names each exports and the DLLs each needs.

    /usr/bin/python3 check_windows_modules.py CorvalinPro.vst3-binary CorvalinPro.aaxdll
"""

import sys

import pefile

EXPECTED_STRINGS = {
    "CompanyName": "Quillmark",
    "FileDescription": "CorvalinPro",
    "FileVersion": "2",
    "ProductName": "CorvalinPro",
    "ProductVersion": "2",
}

EXPECTED_EXPORTS = {
    # the framework's own factory function is exported under its new name too
    "CorvalinPro.vst3": {"GetPluginFactory", "InitDll", "ExitDll", "juceFrameworkGetPluginFactory"},
    "CorvalinPro.aaxdll": {"ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory", "ACFCanUnloadNow",
                           "ACFStartup", "ACFShutdown", "ACFGetSDKVersion"},
}

# What every Windows installation has; the compiler's runtime is linked into the module.
SYSTEM_DLLS = {
    "advapi32.dll", "comdlg32.dll", "dxgi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
    "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "version.dll", "wininet.dll",
    "winmm.dll", "ws2_32.dll", "wsock32.dll",
}


def version_text(most, least):
    return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"


def check(path):
    name = path.replace("\\", "/").rsplit("/", 1)[-1]
    pe = pefile.PE(path)
    failures = []

    fixed = pe.VS_FIXEDFILEINFO[0]
    tables = [(table.LangID.decode(), {k.decode(): v.decode() for k, v in table.entries.items()})
              for info in pe.FileInfo[0] if info.Key == b"StringFileInfo" for table in info.StringTable]
    exports = {symbol.name.decode() for symbol in pe.DIRECTORY_ENTRY_EXPORT.symbols if symbol.name}
    imports = {entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}

    print(f"{name}:")
    print(f"  FileVersion     {version_text(fixed.FileVersionMS, fixed.FileVersionLS)}")
    print(f"  ProductVersion  {version_text(fixed.ProductVersionMS, fixed.ProductVersionLS)}")
    print(f"  FileFlags {fixed.FileFlags:#x}  FileOS {fixed.FileOS:#x}  FileType {fixed.FileType:#x}")
    for language, strings in tables:
        print(f"  StringTable {language}")
        for key, value in strings.items():
            print(f"    {key} = \"{value}\"")
    print(f"  exports: {', '.join(sorted(exports))}")

    if (fixed.FileVersionMS, fixed.FileVersionLS) != (0x20000, 0):
        failures.append("file version is not 2.0.0.0")
    if (fixed.ProductVersionMS, fixed.ProductVersionLS) != (0, 0):
        failures.append("product version is not 0.0.0.0")
    if (fixed.FileFlags, fixed.FileOS, fixed.FileType) != (0, 0, 0):
        failures.append("file flags, OS or type are not 0")
    if tables != [("040904E4", EXPECTED_STRINGS)]:
        failures.append(f"the string tables are {tables}")
    if exports != EXPECTED_EXPORTS[name]:
        failures.append(f"exports {sorted(exports)}")
    if not imports <= SYSTEM_DLLS:
        failures.append(f"needs DLLs Windows does not have: {sorted(imports - SYSTEM_DLLS)}")

    for failure in failures:
        print(f"  FAILED: {failure}")
    return not failures


def main():
    results = [check(path) for path in sys.argv[1:]]
    return 0 if results and all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
