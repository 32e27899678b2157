#!/bin/sh
# pagetext.sh PDFTOTEXT PDF SUMMARY: the printed text of PDF, page by page, in the form
# the page copies keep.  SUMMARY is qxprint's standard output (each entry with its
# pages), which names the entry of each page.
#
# Every page begins with "=== Page N: ENTRY, page K ===" (" (landscape)" added to a page
# wider than high).  Every line of text on it follows, top to bottom: its baseline in
# points from the top edge, then its phrases (words no further apart than 0.45 of their
# height, about two blanks, joined by one space) each at the column of its left edge, a
# column every 4.5 points (a phrase that would touch the one before it moves right to
# leave one space).
# So a line that moves up or down changes its number and a phrase that moves across
# changes its column, while the text reads as the page does.
set -eu
pdftotext=$1 pdf=$2 summary=$3
LC_ALL=C
export LC_ALL
tab=$(printf '\t')
# The pages with their size, and the words of each with their baseline (the top of a
# word's box plus 0.81 of its height: the ascent of the faces the pages are set in),
# sorted by page, then top to bottom.
"$pdftotext" -tsv "$pdf" - | awk -F'\t' '
  NR == 1 { next }
  $1 == 1 { printf "%d\t0\t0\t0\t0\t0\t%s %s\n", $2, $9, $10; next }
  $1 == 5 { printf "%d\t1\t%.3f\t%s\t%s\t%s\t%s\n", $2, $8 + 0.81 * $10, $7, $9, $10, $12 }' |
  sort -t "$tab" -k1,1n -k2,2n -k3,3g -k4,4g |
  # Each word numbered by its line: one more than 1.5 points below the first word of
  # its line begins the next; the line keeps the baseline of its first word.
  awk -F'\t' -v OFS='\t' '
  $2 == 0 { print $1, 0, 0, 0, 0, 0, 0, $7; next }
  {
    if (!(line && $1 == page && $3 - base <= 1.5)) { ++line; base = $3; page = $1 }
    print $1, 1, line, int(base + 0.5), $4, $5, $6, $7
  }' |
  sort -t "$tab" -k1,1n -k2,2n -k3,3n -k5,5g |
  awk -F'\t' -v summary="$summary" '
  BEGIN {
    # The entries in print order, each with its pages ("Building Estimate: 21 pages").
    n = 0
    while ((getline entryLine <summary) > 0) {
      if (match(entryLine, /: [0-9]+ pages?$/)) {
        name[++n] = substr(entryLine, 1, RSTART - 1)
        split(substr(entryLine, RSTART + 2), w, " ")
        pages[n] = w[1]
      }
    }
    entry = 1; of = 0; line = 0
  }
  function flush() {
    if (text != "") printf "%4d  %s\n", y, text
    text = ""
  }
  $2 == 0 {
    flush()
    while (entry <= n && of >= pages[entry]) { ++entry; of = 0 }
    ++of
    split($8, size, " ")
    wide = size[1] + 0 > size[2] + 0
    printf "=== Page %d: %s, page %d%s ===\n", $1, (entry <= n ? name[entry] : "(no entry)"), of,
      (wide ? " (landscape)" : "")
    next
  }
  {
    if ($3 != line) { flush(); line = $3; y = $4 }
    else if ($5 - right <= 0.45 * $7) { text = text " " $8; right = $5 + $6; next }
    col = int($5 / 4.5 + 0.5)
    if (text != "" && col <= length(text)) col = length(text) + 1
    while (length(text) < col) text = text " "
    text = text $8
    right = $5 + $6
  }
  END { flush() }'
