#!/usr/bin/env bash
# Set-up, then the program's main job on the sample classifier: check a directory-form
# address and correct a free-text one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cli="$root/build/norvik-cli"
echo "== The sample classifier"
"$cli" summary | head -n 11
echo
echo "== Check of an address in directory form"
"$cli" check ",601240,ВЛАДИМИРСКАЯ ОБЛ,СОБИНСКИЙ Р-Н,ЛАКИНСК Г,,ЛЕСНАЯ УЛ,Д 5,,КВ 12"
echo
echo "== Correction of a free-text address"
"$cli" correct --log "владимирская область собинский район г. лакинск улица лесная дом 5 кв 12"
echo
echo "== Correction, one address a line: errors, classifier code, text written back"
printf '%s\n' "601900 г ковров ул ленина 10" "муром советский б. пер 7" "г александров ул лесная 5-2" \
  | "$cli" correct -
echo
echo "== A table run: \"Коррекция\" over a DBF table of free-text addresses"
demo="$root/build/demo"
mkdir -p "$demo"
printf '%s\n' "601900 г ковров ул ленина 10" "муром советский б. пер 7" "г александров ул лесная 5-2" \
  "владимирская обл собинский р-н г лакинск ул лесная д 5 кв 12" "" "жук жук" >"$demo/addresses.txt"
"$root/scripts/address_table.py" "$demo/addresses.txt" "$demo/addresses.dbf"
"$cli" run correct "$demo/addresses.dbf" --yes
"$cli" export "$demo/addresses.dbf" --out "$demo/addresses.txt.out" --yes >/dev/null 2>&1
echo "-- the table afterwards (ADRFACT, ADRNEW, MARK):"
iconv -f CP1251 -t UTF-8 "$demo/addresses.txt.out" | sed 's/  */ /g' | head -n 7
echo
echo "== The window on the same classifier: build/norvik"
echo "   (without a display: QT_QPA_PLATFORM=offscreen build/norvik; pictures of its pages are"
echo "   left in build/gui-screenshots by the window's tests)"
