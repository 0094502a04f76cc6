# Sourced by the scripts that fetch Debian packages or sources for the build without touching the
# system's apt: a private apt configuration that names one Debian release only.
#
#   private_apt_configure DIR SUITE TYPES   writes DIR/apt.conf and DIR/sources.list.d for SUITE
#                                           (trixie, ...) with TYPES ("deb", "deb-src" or both)
#   private_apt_in DIR TOOL ARGS...         runs apt-get or apt-cache with that configuration
#
# The archive is the one the system's own sources name for Debian 12 or 13 (its mirror, its key),
# with the suite set to SUITE; deb.debian.org when the system names none. Every place apt writes to
# is under DIR and no hook of the system runs, while the system's network settings (proxies and
# the like) still apply.

# private_apt_stanza SUITE TYPES: the deb822 stanza of the system's Debian 12 or 13 main archive,
# with its suite and types replaced. Looks in every .sources file, then at one-line .list entries.
private_apt_stanza() {
    local suite="$1" types="$2"
    local file stanza
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$file" ]] || continue
        stanza="$(awk -v suite="$suite" -v types="$types" '
            function flush() {
                if (n > 0 && is_deb && has_release && !disabled && !security) {
                    for (i = 1; i <= n; i++) {
                        if (lines[i] ~ /^Suites:/)      print "Suites: " suite
                        else if (lines[i] ~ /^Types:/)  print "Types: " types
                        else                            print lines[i]
                    }
                    found = 1
                    exit
                }
                n = 0; is_deb = 0; has_release = 0; disabled = 0; security = 0
            }
            /^[ \t]*$/ { flush(); next }
            /^[ \t]*#/ { next }
            {
                lines[++n] = $0
                if ($0 ~ /^Types:/ && $0 ~ /[ \t]deb(-src)?([ \t]|$)/) is_deb = 1
                if ($0 ~ /^Suites:/ && $0 ~ /[ \t](bookworm|trixie)([ \t]|$)/) has_release = 1
                if ($0 ~ /^Enabled:[ \t]*[Nn]o/) disabled = 1
                if ($0 ~ /^URIs:/ && $0 ~ /security/) security = 1
            }
            END { if (!found) flush() }
        ' "$file")"
        if [[ -n "$stanza" ]]; then
            printf '%s\n' "$stanza"
            return 0
        fi
    done

    local list line options uri components signed_by
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$list" ]] || continue
        line="$(grep -E '^[[:space:]]*deb[[:space:]]' "$list" | grep -v security |
                grep -E '[[:space:]](bookworm|trixie)([[:space:]]|$)' | head -n 1 || true)"
        [[ -n "$line" ]] || continue
        options=""
        signed_by=""
        if [[ "$line" =~ \[([^]]*)\] ]]; then
            options="${BASH_REMATCH[1]}"
            line="${line/"[$options]"/}"
        fi
        read -r _ uri _ components <<<"$line"
        if [[ "$options" =~ signed-by=([^[:space:]]+) ]]; then
            signed_by="${BASH_REMATCH[1]}"
        fi
        printf 'Types: %s\nURIs: %s\nSuites: %s\nComponents: %s\n' "$types" "$uri" "$suite" "${components:-main}"
        if [[ -n "$signed_by" ]]; then
            printf 'Signed-By: %s\n' "$signed_by"
        fi
        return 0
    done
    return 1
}

private_apt_configure() {
    local dir="$1" suite="$2" types="$3"
    rm -rf "$dir"
    mkdir -p "$dir/sources.list.d" "$dir/preferences.d" "$dir/state/lists/partial" "$dir/cache/archives/partial"

    local stanza
    if ! stanza="$(private_apt_stanza "$suite" "$types")"; then
        echo "private-apt: no Debian 12 or 13 source found in /etc/apt: using deb.debian.org" >&2
        stanza="$(printf 'Types: %s\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\n' "$types" "$suite")"
        if [[ -f /usr/share/keyrings/debian-archive-keyring.gpg ]]; then
            stanza+=$'\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg'
        fi
    fi
    # Only the indexes asked for: no translations, contents or metadata of other tools.
    local targets=()
    [[ " $types " == *" deb "* ]] && targets+=(Packages)
    [[ " $types " == *" deb-src "* ]] && targets+=(Sources)
    printf '%s\nTargets: %s\n' "$stanza" "${targets[*]}" >"$dir/sources.list.d/$suite.sources"

    cat >"$dir/apt.conf" <<CONF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$dir/sources.list.d";
Dir::Etc::Preferences "/dev/null";
Dir::Etc::PreferencesParts "$dir/preferences.d";
Dir::State "$dir/state";
Dir::State::Lists "$dir/state/lists";
Dir::State::status "/dev/null";
Dir::Cache "$dir/cache";
Dir::Cache::Archives "$dir/cache/archives";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
Acquire::Languages "none";
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
CONF
    # As root, apt would hand downloads to its '_apt' user, which cannot write into this tree.
    if [[ "$(id -u)" -eq 0 ]]; then
        echo 'APT::Sandbox::User "root";' >>"$dir/apt.conf"
    fi
}

private_apt_in() {
    local dir="$1" tool="$2"
    shift 2
    "$tool" -c "$dir/apt.conf" "$@"
}
