#!/usr/bin/env bash
# The one-way include rule of the decoder: every file includes decoder headers by their path from
# decoder/, and only those of its own folder or of a folder ranked lower in include-ranks.txt.
# Prints each offending include line as file:line and fails when there is one.
#   scripts/check-includes.sh [source root [rank table]]   (defaults: decoder/, its include-ranks.txt)
set -euo pipefail
root="${1:-$(dirname "$0")/../decoder}"
ranks="$(realpath "${2:-$root/include-ranks.txt}")"
cd "$root"
find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sed 's|^\./||' | LC_ALL=C sort |
  awk -v ranks="$ranks" '
    function exists(path,   line, r) {
      r = (getline line < path)
      close(path)
      return r >= 0
    }
    function folder(path) {
      return path ~ /\// ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : ""
    }
    # The listed folder that is dir or holds it (Arch/X86/ shares its parent'"'"'s rank); "" for none.
    function ranked(dir) {
      for (; dir != ""; dir = folder(dir))
        if (dir in rank)
          return dir
      return ""
    }
    BEGIN {
      while ((getline line < ranks) > 0) {
        sub(/#.*/, "", line)
        n = split(line, f, " ")
        if (n == 0)
          continue
        if (n != 2 || f[1] !~ /^[0-9]+$/) {
          printf "%s: not a \"rank folder\" line: %s\n", ranks, line
          bad = 1
          continue
        }
        rank[f[2]] = f[1] + 0
      }
      close(ranks)
    }
    {
      file = $0
      src = ranked(folder(file))
      if (src == "") {
        printf "%s: its folder has no rank\n", file
        bad = 1
        next
      }
      ln = 0
      while ((getline line < file) > 0) {
        ln++
        if (line !~ /^[ \t]*#[ \t]*include[ \t]*"/)
          continue
        inc = line
        sub(/^[^"]*"/, "", inc)
        sub(/".*$/, "", inc)
        if (exists(inc)) {
          dst = ranked(folder(inc))
          if (dst == "") {
            printf "%s:%d: \"%s\" lies in a folder without rank\n", file, ln, inc
            bad = 1
          } else if (dst != src && rank[dst] >= rank[src]) {
            printf "%s:%d: \"%s\" (%s, rank %d) is not below %s (rank %d)\n", file, ln, inc, dst, rank[dst], src, rank[src]
            bad = 1
          }
        } else if (exists(folder(file) "/" inc)) {
          printf "%s:%d: \"%s\" is not written as its path from the source root\n", file, ln, inc
          bad = 1
        }
      }
      close(file)
    }
    END { exit bad }
  '
