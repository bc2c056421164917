#!/usr/bin/env bash
# Writes DEBIAN/ into a staged install tree: control (version and maintainer
# from packaging/changelog, dependencies computed by dpkg-shlibdeps from the
# staged binaries), the maintainer scripts with the driver's name and
# template, conffiles and md5sums.
# Usage: make-control.sh STAGE
set -euo pipefail
umask 022
here=$(cd "$(dirname "$0")" && pwd)
stage=$(realpath "$1")
changelog="$here/../changelog"
template=/usr/share/tarnex/odbcinst.ini

[ -f "$stage$template" ] || { echo "make-control.sh: $stage has no $template" >&2; exit 1; }
driver_name=$(sed -n '1s/^\[\(.*\)\]$/\1/p' "$stage$template")

rm -rf "$stage/DEBIAN"
mkdir -p "$stage/DEBIAN"

# The staged ELF files, which dpkg-shlibdeps reads. It finds the package's
# root by its DEBIAN folder, and wants a debian/control of its own to run in.
binaries=()
while IFS= read -r -d '' file; do
  [ "$(head -c4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] && binaries+=("$file")
done < <(find "$stage" -path "$stage/DEBIAN" -prune -o -type f -print0)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/debian"
printf 'Source: tarnex\n\nPackage: tarnex\nArchitecture: any\n' > "$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O "${binaries[@]}" | sed -n 's/^shlibs:Depends=//p')

installed_kib=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat > "$stage/DEBIAN/control" <<CONTROL
Package: tarnex
Version: $(dpkg-parsechangelog -l "$changelog" -S Version)
Architecture: $(dpkg-architecture -qDEB_HOST_ARCH)
Maintainer: $(dpkg-parsechangelog -l "$changelog" -S Maintainer)
Installed-Size: $installed_kib
Depends: $shlibs, odbcinst
Section: database
Priority: optional
Description: administration utility for TALVERON databases
 Quill*Marsh Database Manager (tarnex) lets an administrator log in to the
 TALVERON suite's database through its ODBC data sources, change the
 password of the logged-in account, compact and repair the database in
 place and write compacted backup copies, from a window with an icon in
 the notification area.
 .
 The package also holds talveron-admin, the command-line tool for
 workgroups, accounts, passwords, databases and data sources, and the
 TALVERON ODBC driver, registered with unixODBC as "$driver_name".
CONTROL

for script in postinst prerm; do
  sed -e "s|@DRIVER_NAME@|$driver_name|g" -e "s|@DRIVER_TEMPLATE@|$template|g" \
    "$here/$script.in" > "$stage/DEBIAN/$script"
  chmod 0755 "$stage/DEBIAN/$script"
done
# Every file in /etc is a conffile.
if [ -d "$stage/etc" ]; then
  (cd "$stage" && find etc -type f | sed 's|^|/|' | sort) > "$stage/DEBIAN/conffiles"
fi
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
  xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
