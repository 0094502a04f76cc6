#!/usr/bin/python3
"""Puts together what the Windows installer and the zip ship, as they ship it.

  stage.py epoch SOURCE OUT
      writes the time every shipped file carries (SOURCE_DATE_EPOCH, else the commit's time) to
      OUT, leaving OUT untouched when it already says so
  stage.py stage --out STAGE --epoch-file FILE --bundle DIR --presets DIR --source ROOT [--app EXE]
      makes STAGE afresh: bundle/ (the VST3 bundle), presets/ (the factory presets), program/ (the
      app, the README, the licence as LICENSE.txt, the guide and every picture they show, in the
      source tree's layout, so that their links work); every file and folder with that time
  stage.py lists STAGE
      writes STAGE/files.nsh from what STAGE holds: the installer's File lines and the uninstaller's
      Delete and RMDir lines for each part, and the size to announce to Windows

The installer's and uninstaller's lists come from one walk of one tree, so the uninstaller removes
exactly what the installer put in place, file by file, and nothing else.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

# Where each part goes on the user's machine, in the installer's variables.
PARTS = (
    ("bundle", "Bundle", r"$COMMONFILES64\VST3"),
    ("presets", "Presets", r"$APPDATA\VST3 Presets\Kalyt\Quillstone"),
    ("program", "Program", r"$INSTDIR"),
)

IMAGE_REFERENCE = re.compile(r"!\[[^\]]*\]\(([^)\s#]+)\)")


def read_epoch(text):
    text = text.strip()
    if not re.fullmatch(r"[0-9]+", text):
        sys.exit(f"stage.py: '{text}' is not a time in seconds since 1970")
    return int(text)


def command_epoch(source, out):
    value = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not value:
        try:
            value = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"], check=True,
                                   capture_output=True, text=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            value = "0"
    epoch = read_epoch(value)
    out = Path(out)
    if not out.exists() or out.read_text() != f"{epoch}\n":
        out.parent.mkdir(parents=True, exist_ok=True)
        out.write_text(f"{epoch}\n")


def pictures_shown_by(markdown, root):
    """The pictures a Markdown file shows, as paths relative to root (the source tree)."""
    shown = []
    for reference in IMAGE_REFERENCE.findall(markdown.read_text(encoding="utf-8")):
        if "://" in reference:
            continue
        picture = (markdown.parent / reference).resolve()
        if not picture.is_file() or root not in picture.parents:
            sys.exit(f"stage.py: {markdown} shows {reference}, which is not a file of the source tree")
        shown.append(picture.relative_to(root))
    return shown


def copy(source, target):
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(source, target)


def command_stage(args):
    epoch = read_epoch(Path(args.epoch_file).read_text())
    root = Path(args.source).resolve()
    stage = Path(args.out)
    if stage.exists():
        shutil.rmtree(stage)

    bundle = Path(args.bundle).resolve()
    if bundle.name != "Quillstone.vst3" or not bundle.is_dir():
        sys.exit(f"stage.py: {args.bundle} is not the bundle Quillstone.vst3")
    for file in sorted(p for p in bundle.rglob("*") if p.is_file()):
        copy(file, stage / "bundle" / bundle.name / file.relative_to(bundle))
    presets = sorted(Path(args.presets).glob("*.vstpreset"))
    if not presets:
        sys.exit(f"stage.py: no factory presets in {args.presets}")
    for preset in presets:
        copy(preset, stage / "presets" / preset.name)

    program = stage / "program"
    if args.app:
        copy(Path(args.app), program / Path(args.app).name)
    copy(root / "LICENSE", program / "LICENSE.txt")
    documents = [Path("README.md"), Path("docs/guide.md")]
    for document in documents:
        copy(root / document, program / document)
        for picture in pictures_shown_by(root / document, root):
            copy(root / picture, program / picture)

    # The same modes and times whatever the umask and the clock: the installer keeps each file's
    # time, the zip each entry's.
    for path in [stage, *stage.rglob("*")]:
        path.chmod(0o755 if path.is_dir() else 0o644)
    for path in sorted(stage.rglob("*"), key=lambda p: len(p.parts), reverse=True) + [stage]:
        os.utime(path, (epoch, epoch))


def nsis_string(text, variables=""):
    """text in quotes for makensis; only the installer variable it starts with may hold a $."""
    rest = text[len(variables):]
    if any(c in rest for c in '"$`\n') or not text.startswith(variables):
        sys.exit(f"stage.py: cannot name {text!r} in the installer")
    return '"' + text + '"'


def command_lists(stage):
    stage = Path(stage).resolve()
    lines = []
    total = 0
    for folder, name, destination in PARTS:
        part = stage / folder
        files = sorted((p for p in part.rglob("*") if p.is_file()), key=lambda p: p.relative_to(part).parts)
        # Folders deepest first, so that each is empty when its turn comes.
        folders = {folder for p in files for folder in p.parents if part in folder.parents}
        folders = sorted(folders, key=lambda p: (-len(p.parts), p.parts))
        total += sum(p.stat().st_size for p in files)

        def windows_path(path):
            relative = path.relative_to(part).parts
            return "\\".join((destination, *relative))

        lines.append(f"!macro Install{name}")
        current = None
        for file in files:
            if file.parent != current:
                current = file.parent
                out = destination if current == part else windows_path(current)
                lines.append(f"    SetOutPath {nsis_string(out, destination)}")
            lines.append(f"    File {nsis_string(str(file))}")
        lines.append("!macroend")
        lines.append(f"!macro Uninstall{name}")
        for file in files:
            lines.append(f"    Delete {nsis_string(windows_path(file), destination)}")
        for sub in folders:
            lines.append(f"    RMDir {nsis_string(windows_path(sub), destination)}")
        lines.append("!macroend")

    header = [f"; What the installer ships, made by stage.py from {stage.name}/.",
              f"!define ESTIMATED_SIZE_KB {(total + 1023) // 1024}"]
    # With a byte order mark makensis reads the list as UTF-8 on every system.
    (stage / "files.nsh").write_text("\ufeff" + "\n".join(header + lines) + "\n", encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    epoch = commands.add_parser("epoch")
    epoch.add_argument("source")
    epoch.add_argument("out")
    stage = commands.add_parser("stage")
    stage.add_argument("--out", required=True)
    stage.add_argument("--epoch-file", required=True)
    stage.add_argument("--bundle", required=True)
    stage.add_argument("--presets", required=True)
    stage.add_argument("--source", required=True)
    stage.add_argument("--app")
    lists = commands.add_parser("lists")
    lists.add_argument("stage")
    args = parser.parse_args()
    if args.command == "epoch":
        command_epoch(args.source, args.out)
    elif args.command == "stage":
        command_stage(args)
    else:
        command_lists(args.stage)


if __name__ == "__main__":
    main()
