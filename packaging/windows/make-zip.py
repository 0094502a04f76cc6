#!/usr/bin/python3
"""Makes the zip of the Windows VST3 bundle and the factory presets, for those who install by hand.

  make-zip.py STAGE INSTALL_TXT OUT.zip

From the staged tree (stage.py): one folder named as the zip, holding INSTALL.txt (where each part
goes, with Windows line ends), LICENSE.txt, Quillstone.vst3 and Presets. The entries are sorted and
carry the staged files' time and fixed modes, so the same tree gives the same bytes.
"""

import sys
import time
import zipfile
from pathlib import Path


def entry(name, is_folder, when):
    info = zipfile.ZipInfo(name + ("/" if is_folder else ""), date_time=time.gmtime(when)[:6])
    info.create_system = 3  # modes as Unix writes them; Windows reads the folder flag
    if is_folder:
        info.external_attr = (0o40755 << 16) | 0x10
    else:
        info.external_attr = 0o100644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make-zip.py STAGE INSTALL_TXT OUT.zip")
    stage, install_txt, out = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    top = out.name[:-len(".zip")] if out.name.endswith(".zip") else out.name
    when = (stage / "bundle").stat().st_mtime

    # zip name -> staged file, or None for a folder
    contents = {}
    def add_tree(source, name):
        contents[name] = None
        for path in source.rglob("*"):
            contents[name + "/" + "/".join(path.relative_to(source).parts)] = None if path.is_dir() else path
    add_tree(stage / "bundle" / "Quillstone.vst3", f"{top}/Quillstone.vst3")
    add_tree(stage / "presets", f"{top}/Presets")
    contents[f"{top}/LICENSE.txt"] = stage / "program" / "LICENSE.txt"
    install_text = install_txt.read_text(encoding="utf-8").replace("\r\n", "\n").replace("\n", "\r\n")

    partial = out.with_name(out.name + ".partial")
    with zipfile.ZipFile(partial, "w", compresslevel=9) as archive:
        archive.writestr(entry(top, True, when), b"")
        archive.writestr(entry(f"{top}/INSTALL.txt", False, when), install_text.encode("utf-8"))
        for name in sorted(contents):
            source = contents[name]
            archive.writestr(entry(name, source is None, when), b"" if source is None else source.read_bytes())
    partial.replace(out)


if __name__ == "__main__":
    main()
