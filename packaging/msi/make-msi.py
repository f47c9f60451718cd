#!/usr/bin/env python3
"""Makes the Windows Installer package from the folder CPack staged for the zip and the installer.

Debian's wixl builds it. What wixl needs or lacks is worked around here, and only here:
  * it writes Cyrillic strings only when WINDOWS_LANGUAGE=ru is in its environment (without it
    they come out empty), and msibuild loses them without it;
  * a character that code page 1251 lacks crashes it, so every text is checked first;
  * Codepage="1251" sets only the summary's code page, so the database's own is forced
    afterwards with msibuild -i of a _ForceCodepage table;
  * it ignores Languages="1049", so the summary's template is set with msibuild -s;
  * it stores the summary's strings as UTF-8 but labels them 1251, so they are kept ASCII;
  * a shortcut without Target="[#file]" would be advertised, which a per-machine install to
    computers need not be, and which Wine cannot do;
  * Windows Installer keeps no record of a folder given as INSTALLDIR= that an upgrade or a
    removal can read back, so the install writes it to HKLM and AppSearch finds it there;
  * a custom action is left out of the sequence unless given an explicit Sequence;
  * it ignores AllowSameVersionUpgrades, so a rebuilt version must keep its product code: the
    code is derived from the version and checked against the table of released versions.
It fills in no file versions, makes no ICE validation and signs nothing.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import uuid
from xml.sax.saxutils import escape, quoteattr

# The product family's one identity, which every version's product code is derived from too.
UPGRADE_CODE = uuid.UUID("75e41eb9-7fdc-406c-8555-c65f8586eca2")
# Windows 10 1809, the oldest Windows that Qt 6.4 runs on.
MINIMUM_BUILD = 17763
# Where the MSI records its folder, in HKLM's 64-bit view; the NSIS installer looks here too.
RECORD_KEY = r"Software\Glokson2\MSI"
# Where the NSIS installer registers its copy.
NSIS_UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\glokson2"

TOO_OLD = "Глоксон №2 работает только в 64-разрядной Windows 10 версии 1809 или новее."
NEWER = ("Уже установлена более новая версия Глоксона №2. Чтобы установить эту версию, "
         "сначала удалите установленную.")
NSIS_COPY = ("Глоксон №2 уже установлен в папку [NSISCOPY] другой программой установки (файлом .exe). "
             "Чтобы установить его из пакета MSI, сначала удалите установленный.")


def product_code(version):
    return uuid.uuid5(UPGRADE_CODE, "product " + version)


def guid(value):
    return "{" + str(value).upper() + "}"


def version_key(version):
    return tuple(int(part) for part in version.split("."))


def version_number(version):
    """The version as one number that orders as the version does, as Windows Installer's own."""
    parts = (list(version_key(version)) + [0, 0])[:3]
    if parts[0] > 255 or parts[1] > 255 or parts[2] > 65535:
        sys.exit(f"Windows Installer's versions go to 255.255.65535, not {version}")
    return parts[0] << 24 | parts[1] << 16 | parts[2]


def check_product_code(version, table, release):
    """Fails where a version's product code would differ from the one recorded for it."""
    recorded = {}
    previous = None
    with open(table, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) != 2 or not re.fullmatch(r"\d+(\.\d+){1,3}", fields[0]):
                sys.exit(f"{table}:{number}: expected a version and its product code")
            if previous and version_key(fields[0]) <= version_key(previous):
                sys.exit(f"{table}:{number}: {fields[0]} does not follow {previous}")
            previous = fields[0]
            recorded[fields[0]] = fields[1].upper()
    code = guid(product_code(version))
    if version in recorded and recorded[version] != code:
        sys.exit(f"the product code of {version} would change from {recorded[version]} to {code}: "
                 "a rebuilt copy would then install beside the released one; the product code "
                 "may change only with a higher version")
    if version == release and version not in recorded:
        sys.exit(f"version {version} has no product code in {table}; add the line: {version} {code}")
    return code


def wxs(args, code, files, size_kib):
    """The package's source, for wixl."""
    ids = {}

    def file_id(path):
        # Identifiers take letters, digits, "_" and "."; the path keeps them unique.
        return ids.setdefault(path, "f_" + re.sub(r"[^A-Za-z0-9_.]", "_", path))

    def component_guid(path):
        # Stable across versions, as a component that keeps its file keeps its code.
        return guid(uuid.uuid5(UPGRADE_CODE, "component " + path))

    out = []
    add = out.append
    add('<?xml version="1.0" encoding="utf-8"?>')
    add('<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">')
    add(f'<Product Id="{code}" UpgradeCode="{guid(UPGRADE_CODE)}" Name={quoteattr(args.name)} '
        f'Version="{args.version}" Manufacturer={quoteattr(args.manufacturer)} Language="1049" '
        'Codepage="1251">')
    add(f'<Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine" '
        f'Description={quoteattr(args.ascii_name)} Manufacturer={quoteattr(args.ascii_manufacturer)} '
        f'Comments={quoteattr(args.ascii_name + " " + args.version)}/>')
    add('<Media Id="1" Cabinet="glokson2.cab" EmbedCab="yes"/>')
    add(f'<MajorUpgrade DowngradeErrorMessage={quoteattr(NEWER)}/>')
    add('<Icon Id="glokson2.ico" SourceFile="glokson2.ico"/>')
    properties = {
        "ARPPRODUCTICON": "glokson2.ico",
        "ARPSIZE": str(size_kib),
        "ARPURLINFOABOUT": args.url,
        "ARPCONTACT": args.contact,
        "ARPNOMODIFY": "1",
    }
    for name, value in properties.items():
        add(f'<Property Id="{name}" Value={quoteattr(value)}/>')
    add('<Property Id="WINDOWSBUILD"><RegistrySearch Id="WindowsBuild" Root="HKLM" '
        r'Key="SOFTWARE\Microsoft\Windows NT\CurrentVersion" Name="CurrentBuildNumber" '
        'Type="raw" Win64="yes"/></Property>')
    add(f'<Property Id="NSISCOPY"><RegistrySearch Id="NsisCopy" Root="HKLM" '
        f'Key={quoteattr(NSIS_UNINSTALL_KEY)} Name="InstallLocation" Type="raw" Win64="yes"/></Property>')
    add(f'<Property Id="RECORDEDDIR"><RegistrySearch Id="RecordedDir" Root="HKLM" '
        f'Key={quoteattr(RECORD_KEY)} Name="InstallDir" Type="raw" Win64="yes"/></Property>')
    # Windows 10 reports VersionNT 603 to an installer, so the build number is read instead.
    add(f'<Condition Message={quoteattr(TOO_OLD)}>Installed OR WINDOWSBUILD &gt;= {MINIMUM_BUILD}</Condition>')
    add(f'<Condition Message={quoteattr(NSIS_COPY)}>Installed OR NOT NSISCOPY</Condition>')
    # MajorUpgrade refuses an older version only while the newer one's upgrade code is
    # registered, which Wine forgets after a major upgrade; the record's version is kept.
    add(f'<Property Id="RECORDEDVERSION"><RegistrySearch Id="RecordedVersion" Root="HKLM" '
        f'Key={quoteattr(RECORD_KEY)} Name="Version" Type="raw" Win64="yes"/></Property>')
    add(f'<Condition Message={quoteattr(NEWER)}>Installed OR NOT RECORDEDVERSION OR '
        f'RECORDEDVERSION &lt;= {version_number(args.version)}</Condition>')
    # A folder chosen at the first install is kept by later versions unless another is given.
    add('<CustomAction Id="KeepRecordedDir" Property="INSTALLDIR" Value="[RECORDEDDIR]"/>')
    # The folders an install into a chosen INSTALLDIR makes go with the program (actions.cpp);
    # Windows Installer removes only the program's own.
    add(f'<Property Id="CREATEDFOLDER"><RegistrySearch Id="CreatedFolder" Root="HKLM" '
        f'Key={quoteattr(RECORD_KEY)} Name="CreatedFolder" Type="raw" Win64="yes"/></Property>')
    add('<Binary Id="actions" SourceFile="actions.dll"/>')
    add('<CustomAction Id="RememberCreatedFolder" BinaryKey="actions" DllEntry="RememberCreatedFolder" '
        'Return="ignore"/>')
    add('<CustomAction Id="SetRemoveCreatedFolders" Property="RemoveCreatedFolders" '
        'Value="[INSTALLDIR]|[CREATEDFOLDER]"/>')
    add('<CustomAction Id="RemoveCreatedFolders" BinaryKey="actions" DllEntry="RemoveCreatedFolders" '
        'Execute="deferred" Impersonate="no" Return="ignore"/>')
    removing = 'REMOVE="ALL" AND NOT UPGRADINGPRODUCTCODE'
    add('<InstallExecuteSequence>'
        '<Custom Action="RememberCreatedFolder" Sequence="1020">NOT Installed</Custom>'
        f'<Custom Action="SetRemoveCreatedFolders" Sequence="3510">{escape(removing)}</Custom>'
        f'<Custom Action="RemoveCreatedFolders" Sequence="3520">{escape(removing)}</Custom>'
        '</InstallExecuteSequence>')
    # The uninstall entry's InstallLocation, once the folder is known.
    add('<CustomAction Id="SetInstallLocation" Property="ARPINSTALLLOCATION" Value="[INSTALLDIR]"/>')
    for sequence in ("InstallExecuteSequence", "InstallUISequence"):
        add(f'<{sequence}><Custom Action="KeepRecordedDir" Sequence="990">'
            'RECORDEDDIR AND NOT INSTALLDIR</Custom>'
            f'<Custom Action="SetInstallLocation" Sequence="1010"/></{sequence}>')

    # The folders, each with its files, one component a file.
    tree = {}
    for path in files:
        node = tree
        for part in path.split("/")[:-1]:
            node = node.setdefault(part, {})
        node.setdefault(None, []).append(path)
    components = []

    def directory(node, prefix):
        for path in node.get(None, []):
            component = "c_" + file_id(path)[2:]
            components.append(component)
            add(f'<Component Id="{component}" Guid="{component_guid(path)}" Win64="yes">'
                f'<File Id="{file_id(path)}" Name={quoteattr(path.rsplit("/", 1)[-1])} '
                f'Source={quoteattr("files/" + path)} KeyPath="yes"/></Component>')
        for name in sorted(k for k in node if k is not None):
            folder_id = "d_" + re.sub(r"[^A-Za-z0-9_.]", "_", prefix + name)
            add(f'<Directory Id="{folder_id}" Name={quoteattr(name)}>')
            directory(node[name], prefix + name + "/")
            add("</Directory>")

    add('<Directory Id="TARGETDIR" Name="SourceDir">')
    add('<Directory Id="ProgramFiles64Folder">')
    add(f'<Directory Id="INSTALLDIR" Name={quoteattr(args.folder)}>')
    directory(tree, "")
    add("</Directory></Directory>")
    add('<Directory Id="ProgramMenuFolder">')
    components.append("c_start_menu")
    add(f'<Component Id="c_start_menu" Guid="{component_guid("start menu")}" Win64="yes">'
        f'<Shortcut Id="start_menu" Name={quoteattr(args.name)} Target="[#{file_id(args.program)}]" '
        'WorkingDirectory="INSTALLDIR"/>'
        f'<RegistryValue Root="HKLM" Key={quoteattr(RECORD_KEY)} Name="InstallDir" Type="string" '
        'Value="[INSTALLDIR]" KeyPath="yes"/>'
        f'<RegistryValue Root="HKLM" Key={quoteattr(RECORD_KEY)} Name="Version" Type="string" '
        f'Value="{version_number(args.version)}"/>'
        f'<RegistryValue Root="HKLM" Key={quoteattr(RECORD_KEY)} Name="CreatedFolder" Type="string" '
        'Value="[CREATEDFOLDER]"/></Component>')
    add("</Directory></Directory>")
    add('<Feature Id="Program" Level="1">')
    for component in components:
        add(f'<ComponentRef Id="{component}"/>')
    add("</Feature></Product></Wix>")
    return "\n".join(out) + "\n"


def run(command):
    result = subprocess.run(command, capture_output=True, text=True,
                            env=dict(os.environ, WINDOWS_LANGUAGE="ru"))
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({result.returncode}): {result.stdout}{result.stderr}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--staging", required=True, help="the folder the zip holds")
    parser.add_argument("--output", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--release", required=True, help="the project's own version, which the table must hold")
    parser.add_argument("--codes", required=True, help="the table of released versions' product codes")
    parser.add_argument("--name", required=True)
    parser.add_argument("--ascii-name", required=True)
    parser.add_argument("--manufacturer", required=True)
    parser.add_argument("--ascii-manufacturer", required=True)
    parser.add_argument("--folder", required=True, help="the folder's name in Program Files")
    parser.add_argument("--program", required=True, help="the program's path in the folder")
    parser.add_argument("--icon", required=True)
    parser.add_argument("--actions", required=True, help="the custom actions' DLL")
    parser.add_argument("--url", required=True)
    parser.add_argument("--contact", required=True)
    parser.add_argument("--wixl", default="wixl")
    parser.add_argument("--msibuild", default="msibuild")
    args = parser.parse_args()
    for text in (args.ascii_name, args.ascii_manufacturer):
        if not text.isascii():
            sys.exit(f"the summary's strings must be ASCII: {text}")

    code = check_product_code(args.version, args.codes, args.release)
    files = sorted(os.path.relpath(os.path.join(folder, name), args.staging).replace(os.sep, "/")
                   for folder, _, names in os.walk(args.staging) for name in names)
    if args.program not in files:
        sys.exit(f"{args.staging} holds no {args.program}")
    size_kib = (sum(os.path.getsize(os.path.join(args.staging, f)) for f in files) + 1023) // 1024

    with tempfile.TemporaryDirectory() as work:
        # wixl takes sources only by paths relative to the .wxs.
        source = os.path.join(work, "glokson2.wxs")
        os.symlink(os.path.abspath(args.staging), os.path.join(work, "files"))
        os.symlink(os.path.abspath(args.icon), os.path.join(work, "glokson2.ico"))
        os.symlink(os.path.abspath(args.actions), os.path.join(work, "actions.dll"))
        with open(source, "w", encoding="utf-8") as out:
            text = wxs(args, code, files, size_kib)
            try:
                text.encode("cp1251")
            except UnicodeEncodeError as error:
                sys.exit(f"code page 1251 has no {text[error.start]!r}, which wixl would crash on")
            out.write(text)
        run([args.wixl, "-a", "x64", "-o", os.path.abspath(args.output), source])
        force = os.path.join(work, "_ForceCodepage.idt")
        with open(force, "w", encoding="ascii", newline="") as out:
            out.write("\r\n\r\n1251\t_ForceCodepage\r\n")
        run([args.msibuild, args.output, "-i", force])
        run([args.msibuild, args.output, "-s", args.ascii_name, args.ascii_manufacturer, "x64;1049",
             guid(uuid.uuid4())])


if __name__ == "__main__":
    main()
