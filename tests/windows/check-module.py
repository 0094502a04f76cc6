#!/usr/bin/python3
"""Checks the Windows VST3 bundle as a Windows host and Windows itself see it, without running it:

    check-module.py BUNDLE VERSION SOURCE_DIR BUILD_DIR

- the bundle's shape: Contents/x86_64-win/<name>.vst3, a 64-bit x86 DLL, and
  Contents/Resources/moduleinfo.json for this version;
- its exports: GetPluginFactory, InitDll and ExitDll, and nothing else;
- its imports: only DLLs that every 64-bit Windows has (no C++ runtime, libgcc, winpthreads or
  zlib DLL to be shipped beside it);
- its version resource: the version, with a fourth 0, and the names;
- what the same source must give in any folder: no time stamp in the PE header, no path of the
  source or build tree anywhere in the file.
Prints what it read; exits 1 naming every check that failed.
"""
import json
import pathlib
import re
import sys

import pefile

# DLLs of every 64-bit Windows from Windows 10 on (the framework needs 10) (the C runtime being msvcrt.dll, which MinGW-w64's
# default runtime links), lower case.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll",
    "d3d11.dll", "dbghelp.dll", "dwmapi.dll", "dwrite.dll", "dxgi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll",
    "msvcrt.dll", "ole32.dll", "oleaut32.dll", "rpcrt4.dll", "setupapi.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "uxtheme.dll", "version.dll", "winmm.dll", "wininet.dll",
    "ws2_32.dll", "wsock32.dll", "dcomp.dll", "usp10.dll", "winspool.drv", "uiautomationcore.dll",
    "propsys.dll", "iphlpapi.dll", "netapi32.dll", "userenv.dll", "powrprof.dll", "mpr.dll",
}
EXPORTS = {"GetPluginFactory", "InitDll", "ExitDll"}


def main():
    bundle, version, source_dir, build_dir = pathlib.Path(sys.argv[1]).resolve(), sys.argv[2], sys.argv[3], sys.argv[4]
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    binary = bundle / "Contents" / "x86_64-win" / (bundle.stem + ".vst3")
    info_file = bundle / "Contents" / "Resources" / "moduleinfo.json"
    check(binary.is_file(), f"no module binary {binary}")
    check(info_file.is_file(), f"no {info_file}")
    if failures:
        print("\n".join("FAILED: " + f for f in failures))
        return 1

    # The SDK writes moduleinfo.json with trailing commas, which its own reader takes.
    try:
        info = json.loads(re.sub(r",(\s*[}\]])", r"\1", info_file.read_text(encoding="utf-8")))
    except ValueError as error:
        info = {}
        failures.append(f"{info_file} is not readable: {error}")
    print(f"moduleinfo.json: {info.get('Name')} {info.get('Version')}, "
          f"classes {[c.get('Name') + ' (' + c.get('Category', '') + ')' for c in info.get('Classes', [])]}")
    check(info.get("Version") == version, f"moduleinfo.json's version {info.get('Version')} is not {version}")

    pe = pefile.PE(str(binary))
    check(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"], "not an x86-64 module")
    check(pe.is_dll(), "not a DLL")
    check(pe.FILE_HEADER.TimeDateStamp == 0, f"the PE header carries a time stamp ({pe.FILE_HEADER.TimeDateStamp})")

    exports = set()
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        exports = {symbol.name.decode() for symbol in pe.DIRECTORY_ENTRY_EXPORT.symbols if symbol.name}
    print("exports:", " ".join(sorted(exports)))
    check(exports == EXPORTS, f"exports {sorted(exports)}, not {sorted(EXPORTS)}")

    imports = sorted(entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    print("imports:", " ".join(imports))
    foreign = [dll for dll in imports if dll not in SYSTEM_DLLS]
    check(not foreign, f"imports DLLs that Windows does not have: {foreign}")

    strings = {}
    fixed_version = None
    for file_info in getattr(pe, "FileInfo", []):
        for entry in file_info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    if hasattr(pe, "VS_FIXEDFILEINFO"):
        fixed = pe.VS_FIXEDFILEINFO[0]
        fixed_version = (f"{fixed.FileVersionMS >> 16}.{fixed.FileVersionMS & 0xffff}."
                         f"{fixed.FileVersionLS >> 16}.{fixed.FileVersionLS & 0xffff}")
        product_version = (f"{fixed.ProductVersionMS >> 16}.{fixed.ProductVersionMS & 0xffff}."
                           f"{fixed.ProductVersionLS >> 16}.{fixed.ProductVersionLS & 0xffff}")
        print(f"version resource: file {fixed_version}, product {product_version}")
        check(product_version == version + ".0", f"product version {product_version}, not {version}.0")
    for key in sorted(strings):
        print(f"  {key}: {strings[key]}")
    check(fixed_version == version + ".0", f"file version {fixed_version}, not {version}.0")
    for key, wanted in {"CompanyName": "Kalyt", "FileDescription": "Quillstone", "ProductName": "Quillstone",
                        "FileVersion": version + ".0", "ProductVersion": version + ".0"}.items():
        check(strings.get(key) == wanted, f"{key} is {strings.get(key)!r}, not {wanted!r}")
    check(bool(strings.get("LegalCopyright")), "no legal notice")

    data = binary.read_bytes()
    for folder in {source_dir.rstrip("/"), build_dir.rstrip("/")}:
        check(folder.encode() not in data, f"the module holds the path {folder}")

    if failures:
        print("\n".join("FAILED: " + f for f in failures))
        return 1
    print("the module is as a Windows host expects it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
