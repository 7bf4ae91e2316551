#!/usr/bin/env bash
# The Debian package's tests: deb_test.sh STEP OUT SOURCE BUILD, STEP one of
#   build               makes OUT/artsplit_*.deb with packaging/make_deb.sh under umask 000 and
#                       checks the mode of every member;
#   install_run_remove  installs it into a scratch root with dpkg --root, finds the programs on the
#                       PATH there, each named in the description, runs them against the build
#                       tree's own, reads the manual pages,
#                       finds the desktop's files, the completion and the icons,
#                       checks Depends and Recommends against what the binaries link, removes it;
#   lintian             lintian on it reports no error.
# Exits 77 (skipped) where a tool it needs is missing.
set -uo pipefail
step="$1" out="$2" source_dir="$3" build_dir="$4"
source "$source_dir/tests/package/shell_checks.sh"
the_deb() {
  deb=$(ls "$out"/artsplit_*.deb 2>/dev/null | head -1)
  if [ -z "$deb" ]; then
    echo "SKIP: no package was built in $out"
    exit 77
  fi
}

case "$step" in
build)
  need cpack dpkg-deb dpkg-shlibdeps file gzip
  rm -rf "$out"
  # Built by one whose umask takes nothing away: the package's modes must not come from it.
  (umask 000 && bash "$source_dir/packaging/make_deb.sh" "$out") || exit 1
  the_deb
  # Every member: folders 0755, programs 0755, every other file 0644 (the modules too: a shared
  # library is not executable, as Debian wants it), all root's. The programs load their modules
  # from a folder of the package, which no one else may write.
  members=$(dpkg-deb -c "$deb") || { fail "dpkg-deb -c $deb"; exit 1; }
  grep -q ' \./usr/bin/artsplit$' <<<"$members" || fail "dpkg-deb -c lists no ./usr/bin/artsplit: $members"
  while read -r mode owner _ _ _ path _; do
    [[ "$mode" == l* ]] && continue  # a symbolic link has no mode of its own
    case "$path" in
      */) want=drwxr-xr-x ;;
      ./usr/bin/*) want=-rwxr-xr-x ;;
      *) want=-rw-r--r-- ;;
    esac
    [ "$mode" = "$want" ] || fail "$path is packed as $mode, not $want"
    [ "$owner" = root/root ] || fail "$path belongs to $owner, not root/root"
  done <<<"$members"
  ;;

install_run_remove)
  need dpkg dpkg-deb man readelf ldd cmp
  the_deb
  root="$out/root"
  rm -rf "$root" "$out/run"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" "$out/run"
  touch "$root/var/lib/dpkg/status"
  # The libraries it depends on are the test machine's, not the scratch root's.
  if ! dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless -i "$deb" >"$out/dpkg-i.log" 2>&1; then
    cat "$out/dpkg-i.log" >&2
    fail "dpkg -i into $root"
    exit 1
  fi

  # Installed so, nothing that the package puts in place may be written by others.
  open=$(find "$root/usr" ! -type l -perm /022)
  [ -z "$open" ] || fail "the package installs what others may write: $open"

  for program in artsplit picshow artexport artlib artsplit-thumbnailer; do
    found=$(PATH="$root/usr/bin" command -v "$program")
    [ "$found" = "$root/usr/bin/$program" ] || fail "$program is not on the PATH of the scratch root (found '$found')"
  done
  # The description names every program the package puts on the PATH.
  description=$(dpkg-deb -f "$deb" Description)
  for program in "$root"/usr/bin/*; do
    grep -qiw -- "$(basename "$program")" <<<"$description" || fail "the package's description does not name $(basename "$program")"
  done

  # The window module lies where the programs look for it: beside themselves, then in the folder
  # compiled into them, which a program that cannot load it names.
  module=$(dpkg --root="$root" -L artsplit | grep '/pcdisplay-window\.so$')
  if [ -n "$module" ]; then
    if [ -e "$module" ]; then
      echo "(a window module is installed on this machine in $(dirname "$module"): where the programs look is not checked)"
    else
      for program in artsplit picshow; do
        (cd "$out/run" && PCDISPLAY=sdl DISPLAY=:97 PCDISPLAY_KEYS=ESC "$root/usr/bin/$program" "$source_dir/samples/ANIMALS.DAT" \
           >/dev/null 2>"$out/run/$program-window.err")
        grep -qF "$module: cannot open" "$out/run/$program-window.err" ||
          fail "$program does not look for its window module in $(dirname "$module"): $(cat "$out/run/$program-window.err")"
      done
    fi
  elif [ -e "$build_dir/pcdisplay-window.so" ]; then
    fail "the build has a window module and the package has none"
  fi

  # The installed programs do what the build tree's do: the same screens, the same list.
  samples="$source_dir/samples"
  for tree in installed built; do
    bin="$root/usr/bin"; [ "$tree" = built ] && bin="$build_dir"
    mkdir -p "$out/run/$tree"
    (cd "$out/run/$tree" && PCDISPLAY=headless PCDISPLAY_KEYS="SPACE SPACE ESC" PCDISPLAY_SNAPSHOT=shots \
       "$bin/artsplit" "$samples/PARTY.POG" >out.txt 2>err.txt) || fail "$tree artsplit exits with $?"
    (cd "$out/run/$tree" && "$bin/artexport" --list "$samples/BORDERS.SHP" >list.txt 2>&1) ||
      fail "$tree artexport --list exits with $?"
    (cd "$out/run/$tree" && "$bin/artsplit-thumbnailer" -s 128 "$samples/ANIMALS.NAM" thumbnail.png) ||
      fail "$tree artsplit-thumbnailer exits with $?"
  done
  [ -s "$out/run/installed/shots/0003.fb" ] || fail "the installed artsplit showed no third screen"
  for file in shots/0001.fb shots/0003.fb shots/0003.png out.txt err.txt list.txt thumbnail.png; do
    cmp -s "$out/run/installed/$file" "$out/run/built/$file" || fail "$file differs between the installed and the built programs"
  done

  # The archive module: the built artexport reads a ZIP through it, the package holds it, and the
  # installed artexport looks for it where the package puts it.
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
  mkdir -p "$out/run/zipped"
  cp "$samples/ANIMALS.DAT" "$samples/ANIMALS.NAM" "$out/run/zipped/"
  (cd "$out/run/zipped" && zip -q ../CLIPS.ZIP ANIMALS.DAT ANIMALS.NAM) || fail "zip exits with $?"
  "$build_dir/artexport" --list "$out/run/CLIPS.ZIP" 2>&1 | grep -q '^CLIPS.ZIP/ANIMALS.DAT\|/CLIPS.ZIP/ANIMALS.DAT' ||
    fail "the built artexport reads no library in a ZIP"
  [ -f "$root/usr/lib/$multiarch/artsplit/artsplit-archive.so" ] || fail "the package has no archive module"
  if [ ! -e "/usr/lib/$multiarch/artsplit/artsplit-archive.so" ]; then
    installed=$("$root/usr/bin/artexport" --list "$out/run/CLIPS.ZIP" 2>&1 || true)
    grep -qF "/usr/lib/$multiarch/artsplit/artsplit-archive.so: cannot open" <<<"$installed" ||
      fail "the installed artexport does not look for its archive module in /usr/lib/$multiarch/artsplit: $installed"
  fi

  # man shows each page, compressed as Debian keeps them, without a warning.
  for program in artsplit picshow artexport artlib artsplit-thumbnailer; do
    page="$root/usr/share/man/man1/$program.1.gz"
    [ -f "$page" ] || { fail "no manual page $page"; continue; }
    shown=$(MANWIDTH=80 man --warnings -l "$page" 2>"$out/man.err") || fail "man -l $page exits with $?"
    [ -s "$out/man.err" ] && fail "man warns on $program.1.gz: $(cat "$out/man.err")"
    grep -q "^ *$program  *- " <<<"$shown" || fail "man -l $page shows no NAME line for $program"
  done

  # The desktop's files: the entry, the MIME package, the completion and the icon at 16, 32, 48
  # and 256 pixels a side (the width and height in the PNG head).
  for file in applications/artsplit.desktop mime/packages/artsplit.xml thumbnailers/artsplit.thumbnailer \
              bash-completion/completions/artexport bash-completion/completions/artlib; do
    [ -f "$root/usr/share/$file" ] || fail "the package has no /usr/share/$file"
  done
  for entry in applications/artsplit.desktop thumbnailers/artsplit.thumbnailer; do
    program=$(sed -n 's/^TryExec=//p' "$root/usr/share/$entry")
    [ -x "$root/usr/bin/$program" ] || fail "$entry runs '$program', which the package does not put in /usr/bin"
  done
  for size in 16 32 48 256; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/artsplit.png"
    head=$(od -An -tu1 -j16 -N8 "$icon" 2>/dev/null | tr -s ' ' | sed 's/^ //')
    side="$((size >> 24 & 255)) $((size >> 16 & 255)) $((size >> 8 & 255)) $((size & 255))"
    [ "$head" = "$side $side" ] || fail "the icon $icon is not $size x $size (head: '$head')"
  done

  # Depends names the package of every library whose symbols the programs take (the libraries of
  # their version needs); SDL2, linked by the module alone, is recommended and not depended on.
  depends=$(dpkg-deb -f "$deb" Depends)
  recommends=$(dpkg-deb -f "$deb" Recommends)
  owner() {  # the package that holds a shared library the test machine loads
    local path="$1" pkg
    pkg=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null)
    pkg="${pkg%%:*}"
    echo "${pkg%%,*}"
  }
  listed() { tr ',' '\n' <<<"$2" | sed 's/(.*//; s/ //g' | grep -qx "$1"; }
  for program in artsplit picshow artexport artlib artsplit-thumbnailer; do
    used=$(readelf -V --wide "$root/usr/bin/$program" | awk '/File:/ {print $5}')
    [ -n "$used" ] || fail "$program takes no versioned symbol from any library"
    for library in $used; do
      path=$(ldd "$root/usr/bin/$program" | awk -v l="$library" '$1 == l && $3 ~ /^\// {print $3}')
      pkg=$(owner "$path")
      [ -n "$pkg" ] || { fail "no package holds $library ($path), which $program uses"; continue; }
      listed "$pkg" "$depends" || fail "$program uses $library of $pkg, and Depends ($depends) does not name it"
    done
  done
  # What a module links that matches PATTERN (an awk pattern) is recommended and not depended on:
  # the programs run without it. recommended_only MODULE PATTERN WHAT
  recommended_only() {
    local module="$1" pattern="$2" what="$3" library pkg
    for library in $(ldd "$module" | awk -v p="$pattern" '$1 ~ p && $3 ~ /^\// {print $3}'); do
      pkg=$(owner "$library")
      listed "$pkg" "$recommends" || fail "$(basename "$module") links $pkg, and Recommends ($recommends) does not name it"
      listed "$pkg" "$depends" && fail "Depends ($depends) names $pkg: the programs run without $what"
    done
  }
  [ -n "$module" ] && recommended_only "$root$module" '^libSDL2' SDL2
  # The terminal's pixel module, likewise: the terminal draws cells without libchafa.
  pixel_module=$(dpkg --root="$root" -L artsplit | grep '/pcdisplay-pixels\.so$' || true)
  if [ -n "$pixel_module" ]; then
    recommended_only "$root$pixel_module" '^libchafa' libchafa
  elif [ -e "$build_dir/pcdisplay-pixels.so" ]; then
    fail "the build has a pixel module and the package has none"
  fi
  # artexport's PDF module, likewise: artexport runs without it.
  pdf_module="$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)/artsplit/artexport-pdf.so"
  [ -f "$pdf_module" ] && recommended_only "$pdf_module" '^lib(cairo|fontconfig)\.' "artexport's PDF module"

  # dpkg -r takes everything away again.
  dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless -r artsplit >"$out/dpkg-r.log" 2>&1 ||
    { cat "$out/dpkg-r.log" >&2; fail "dpkg -r"; }
  left=$(find "$root" -path "$root/var" -prune -o ! -type d -print)
  [ -z "$left" ] || fail "dpkg -r left these behind: $left"
  [ -d "$root/usr/bin" ] && fail "dpkg -r left /usr/bin behind"
  dpkg --root="$root" -L artsplit >/dev/null 2>&1 && fail "dpkg still lists artsplit as installed"
  ;;

lintian)
  need lintian
  the_deb
  lintian --fail-on error --display-info "$deb" >"$out/lintian.txt" 2>"$out/lintian.err"
  status=$?
  cat "$out/lintian.txt"
  grep -q '^E: ' "$out/lintian.txt" && fail "lintian reports errors"
  [ "$status" -eq 0 ] || fail "lintian exits with $status: $(grep -v 'root privileges' "$out/lintian.err")"
  ;;

*)
  echo "deb_test.sh: unknown step '$step'" >&2
  exit 2
  ;;
esac

end_checks "$step"
