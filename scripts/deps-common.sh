# shellcheck shell=bash
# The part the dependency scripts (web-deps.sh, windows-deps.sh) share:
# a private apt configuration whose source entries are derived from the
# machine's configured binary entries (the system's apt setup is left as it
# is), fetching pinned source packages into CACHE/src, the stamps that say
# what is built, and the chains that build it. Sourced; defines functions
# only. The sourcing script sets `pinned` (package -> version), `deps_for`
# (what the libraries are built for, for messages) and defines
# recipe_of PKG (what the stamp hashes) and build_PKG DIR for each library.
# The build scripts (build-web.sh, build-windows.sh) source it for the last
# two: installing missing Debian packages and a failed configure's errors.

apt_opts=()
apt_work=""

# deb-src entries for the binary entries configured in ETC (an apt
# configuration folder, /etc/apt on a real run), one per line, sorted.
# An entry that switches off apt's signature checks is left out: these
# sources are built into what we ship, so they come from signed archives
# only (and with the option dropped instead, an unsigned archive would
# fail the whole update).
derive_sources() {
  local etc=$1 f
  {
    for f in "$etc/sources.list" "$etc/sources.list.d/"*.list; do
      [ -f "$f" ] || continue
      one_line_sources < "$f"
    done
    for f in "$etc/sources.list.d/"*.sources; do
      [ -f "$f" ] || continue
      deb822_sources < "$f"
    done
  } | sort -u
}

# The options that make apt accept what it cannot verify, in either form.
insecure_option='^(trusted|allow-insecure|allow-weak|allow-downgrade-to-insecure)$'
insecure_value='^(no|false|off|0|without|disable)$'

one_line_sources() {
  awk -v bad_key="$insecure_option" -v ok_value="$insecure_value" '
    !/^[[:space:]]*deb[[:space:]]/ { next }
    {
      rest = $0; sub(/^[[:space:]]*deb[[:space:]]+/, "", rest)
      opts = ""
      if (rest ~ /^\[/) {
        opts = substr(rest, 2, index(rest, "]") - 2); rest = substr(rest, index(rest, "]") + 1)
        sub(/^[[:space:]]+/, "", rest)
        n = split(opts, o, " ")
        for (i = 1; i <= n; i++) {
          eq = index(o[i], "="); key = tolower(substr(o[i], 1, eq - 1)); value = tolower(substr(o[i], eq + 1))
          if (key ~ bad_key && value !~ ok_value) {
            print "leaving out the unverified apt source " rest > "/dev/stderr"; next
          }
        }
        gsub(/^[[:space:]]+|[[:space:]]+$/, "", opts)
      }
      print "deb-src " (opts != "" ? "[" opts "] " : "") rest
    }'
}

# Each enabled stanza of Types "deb" gives deb-src lines with the same
# URIs, suites, components and key.
deb822_sources() {
  awk -v bad_key="$insecure_option" -v ok_value="$insecure_value" '
    function emit(   n, m, i, j, u, su, opt) {
      n = split(uris, u, " "); m = split(suites, su, " ")
      opt = signed != "" ? "[signed-by=" signed "] " : ""
      for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print "deb-src " opt u[i] " " su[j] " " comps
    }
    function flush() {
      if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no" && uris != "") {
        if (insecure) print "leaving out the unverified apt source " uris > "/dev/stderr"
        else emit()
      }
      types = ""; uris = ""; suites = ""; comps = ""; signed = ""; enabled = ""; insecure = 0
    }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    /^[[:space:]]/ { next }
    {
      key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ /, "")
      if (key == "types") types = $0; else if (key == "uris") uris = $0; else if (key == "suites") suites = $0
      else if (key == "components") comps = $0; else if (key == "signed-by") signed = $0
      else if (key == "enabled") enabled = $0
      else if (key ~ bad_key && tolower($0) !~ ok_value) insecure = 1
    }
    END { flush() }'
}

# apt's working folders live in a fresh temporary folder. Run as root, apt
# hands its downloads and signature checks to its own unprivileged user,
# which must be able to write there; a cache under root's home would not
# let it, and apt would quietly fetch as root instead.
apt_private_setup() {
  local user
  user=$(id -u)
  apt_work=$(mktemp -d /tmp/zarn-deps-apt.XXXXXX)
  trap 'rm -rf "$apt_work"' EXIT
  mkdir -p "$apt_work/lists/partial" "$apt_work/archives/partial" "$apt_work/cache" "$apt_work/download" \
    "$apt_work/sources.list.d"
  if [ "$user" -eq 0 ]; then
    id -u _apt > /dev/null 2>&1 || { echo "apt's download user _apt is missing; sources are not fetched as root"; exit 1; }
    chmod 755 "$apt_work"
    chown _apt "$apt_work/lists/partial" "$apt_work/archives/partial" "$apt_work/download"
  fi
  derive_sources /etc/apt > "$apt_work/sources.list"
  apt_opts=(-o "Dir::Etc::SourceList=$apt_work/sources.list" -o "Dir::Etc::SourceParts=$apt_work/sources.list.d"
            -o "Dir::State::Lists=$apt_work/lists" -o "Dir::Cache=$apt_work/cache"
            -o "Dir::Cache::Archives=$apt_work/archives")
}

apt_private_remove() {
  rm -rf "$apt_work"
  trap - EXIT
}

apt_updated=0
apt_update_once() {
  [ $apt_updated -eq 1 ] && return 0
  [ -s "$apt_work/sources.list" ] || { echo "no apt source entries could be derived from /etc/apt"; exit 1; }
  apt-get "${apt_opts[@]}" update -q > "$cache/apt-update.log" 2>&1 || { cat "$cache/apt-update.log"; exit 1; }
  apt_updated=1
}

# The versions of a source package the archive lists, newest first.
listed_versions() {
  apt-cache "${apt_opts[@]}" showsrc "$1" | sed -n 's/^Version: //p' | sort -V -r -u
}

# The version to build: the pinned one whenever the archive lists it, else
# the newest listed; fails when none is listed.
choose_version() {
  local pin=$1 listed=$2
  if grep -qxF "$pin" <<< "$listed"; then
    echo "$pin"
  elif [ -n "$listed" ]; then
    echo "${listed%%$'\n'*}"
  else
    return 1
  fi
}

# Unpacks the source package into src/PKG-VERSION; fails when the mirror
# does not serve all of its files.
fetch_source() {
  local pkg=$1 version=$2 dir=$3 down="$apt_work/download"
  [ -f "$dir/.unpacked" ] && return 0
  rm -rf "$dir"
  find "$down" -mindepth 1 -delete
  if ! (cd "$down" && apt-get "${apt_opts[@]}" source --download-only -q "$pkg=$version" > "$cache/fetch-$pkg.log" 2>&1 &&
        dpkg-source --no-check --no-copy -x ./*.dsc "$dir" >> "$cache/fetch-$pkg.log" 2>&1); then
    grep -E "^(E|Err|W):" "$cache/fetch-$pkg.log" || true
    rm -rf "$dir"
    return 1
  fi
  touch "$dir/.unpacked"
}

# The source of one library, fetched and unpacked: sets `version` and `dir`.
# A fetch that fails (a mirror or network fault) stops the run rather than
# quietly building another version.
fetch_library() {
  local pkg=$1 listed
  listed=$(listed_versions "$pkg")
  if ! version=$(choose_version "${pinned[$pkg]}" "$listed"); then
    echo "the archive lists no version of the source package $pkg"
    exit 1
  fi
  [ "$version" = "${pinned[$pkg]}" ] ||
    echo "$pkg: the archive no longer lists the pinned ${pinned[$pkg]}; building $version instead"
  dir="$src_dir/$pkg-${version//:/_}"
  fetch_source "$pkg" "$version" "$dir" || {
    echo "could not fetch the source package $pkg $version; the whole log is $cache/fetch-$pkg.log"
    exit 1
  }
}

# Sets `cache`, `prefix`, `src_dir` and `stamps` for the cache folder CACHE.
cache_layout() {
  cache=$(mkdir -p "$1" && cd "$1" && pwd)
  prefix="$cache/prefix"
  src_dir="$cache/src"
  stamps="$cache/stamps"
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$src_dir" "$stamps"
}

# Decides which of the libraries PKG... need building and fetches their
# sources: fills todo_dir and todo_want. A library whose source comes with
# an installed Debian package instead of a source package has a function
# installed_source_PKG that sets `version` and `dir`.
plan_libraries() {
  declare -gA todo_dir=() todo_want=()
  local pkg stamp recipe want version dir
  for pkg in "$@"; do
    stamp="$stamps/$pkg"
    recipe=$(recipe_of "$pkg")
    if declare -F "installed_source_$pkg" > /dev/null; then
      "installed_source_$pkg"
    else
      # A library built from its pinned version needs no look at the network.
      if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${pinned[$pkg]} $recipe" ]; then
        echo "$pkg ${pinned[$pkg]}: cached"
        continue
      fi
      [ -n "$apt_work" ] || apt_private_setup
      apt_update_once
      fetch_library "$pkg"
    fi
    want="$version $recipe"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
      echo "$pkg $version: cached"
      continue
    fi
    todo_dir[$pkg]=$dir
    todo_want[$pkg]=$want
  done
  [ -z "$apt_work" ] || apt_private_remove
}

# One library: prints its state; builds it when needed. Run in the chains below.
build_one() {
  local pkg=$1 dir=${todo_dir[$1]} want=${todo_want[$1]}
  echo "$pkg ${want% *}: building"
  local log="$cache/build-$pkg.log"
  if ! "build_$pkg" "$dir" > "$log" 2>&1; then
    tail -n 40 "$log"
    echo "building $pkg for $deps_for failed; the whole log is $log"
    return 1
  fi
  echo "$want" > "$stamps/$pkg"
}

# Libraries in order of dependence; a few chains share the cores, since
# much of the time goes into configure checks that run one compiler at a
# time.
build_chain() {
  local pkg
  for pkg in "$@"; do
    [ -n "${todo_dir[$pkg]:-}" ] || continue
    build_one "$pkg" || return 1
  done
}

# Runs each argument (a quoted list of libraries) as a chain in the
# background; fails when any chain fails.
build_chains() {
  local chain pids=() pid status=0
  for chain in "$@"; do
    # shellcheck disable=SC2086
    build_chain $chain &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || status=1
  done
  return $status
}

# libdeflate's makefile writes no pkg-config file for a static build.
libdeflate_pc() {
  local version
  version=$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[[:space:]]*"\(.*\)"/\1/p' "$1")
  cat << EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libdeflate
Description: Fast implementation of DEFLATE, zlib, and gzip
Version: $version
Libs: -L\${libdir} -ldeflate
Cflags: -I\${includedir}
EOF
}

# Each error of a failed configure as one line (CMake wraps them), or the
# whole log when it holds none.
configure_errors() {
  awk '/^CMake Error/ { on = 1; text = ""; next }
       on && /^  / { sub(/^ +/, ""); text = text (text == "" ? "" : " ") $0; next }
       on { if (text != "") print text; on = 0 }
       END { if (on && text != "") print text }' "$1" | grep . || cat "$1"
}

# Installs the Debian packages PKG... that are missing (sudo when not root).
install_missing_packages() {
  local p missing=() sudo_cmd=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
