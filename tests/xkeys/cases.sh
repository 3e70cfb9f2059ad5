# The cases of xkeys.sh (sourced by it). Each expected output is what the same keys typed
# 100 ms apart stored (XKEYS_DELAY=100 XKEYS_PRINT=1 xkeys.sh SORANEX SORANEX_INIT CASE prints it).
# shellcheck shell=bash disable=SC2034,SC2154,SC2317
# (SC2154, SC2317: variables of xkeys.sh, and functions that it calls)

# --- customer categories ----------------------------------------------------------------------

# Codes 1-12: even codes read "K..", odd ones "A..".
seed_categories() {
  local sql="" c r
  for c in $(seq 12); do
    if ((c % 2 == 0)); then r=$(printf 'K%02d' "$c"); else r=$(printf 'A%02d' "$c"); fi
    sql+="INSERT INTO Tbn (Code, kana, Namae, Ryaku) VALUES ($c, '$r', 'NAME$c', 'R$c');"
  done
  seed_master "$sql"
}
categories_menu=(Left Down Down Down Down Right Return)
categories_query="SELECT Code, kana, Namae, Ryaku FROM Tbn ORDER BY Code"

# The rows seed_categories makes, less the codes given.
categories_without() {
  local c skip
  for c in $(seq 12); do
    for skip in "$@"; do [ "$c" = "$skip" ] && continue 2; done
    if ((c % 2 == 0)); then printf '%s|K%02d|NAME%s|R%s\n' "$c" "$c" "$c" "$c"
    else printf '%s|A%02d|NAME%s|R%s\n' "$c" "$c" "$c" "$c"; fi
  done
}

# The delete question answered by an Enter typed ahead, then a new record typed on.
case_delete() {
  seed_categories
  screen="得意先分類マスター"
  menu=("${categories_menu[@]}")
  keys=(2 Return F2 Return 1 4 Return text:JKL Return text:NAME14 Return text:R14 Return Return)
  query=$categories_query
  expected="$(categories_without 2)
14|JKL|NAME14|R14"
}

# The code alert closed by an Enter typed ahead, then a record typed on.
case_alert() {
  seed_categories
  screen="得意先分類マスター"
  menu=("${categories_menu[@]}")
  keys=(4 0 0 0 0 Return Return 1 5 Return text:A15 Return text:N15 Return text:R15 Return Return)
  query=$categories_query
  expected="$(categories_without)
15|A15|N15|R15"
}

# A lookup narrowed by a reading, a row chosen, and the record typed on.
case_lookup_pick() {
  seed_categories
  screen="得意先分類マスター"
  menu=("${categories_menu[@]}")
  keys=(F6 K Return Down Return Return L K Return Return Return Return)
  query=$categories_query
  expected="$(categories_without 4 | sed 's/^3|.*/&\n4|LK|NAME4|R4/')"
}

# A lookup left with Esc, then a new record typed on.
case_lookup_escape() {
  seed_categories
  screen="得意先分類マスター"
  menu=("${categories_menu[@]}")
  keys=(F6 Escape 1 5 Return text:NEW15 Return text:N15 Return text:R15 Return Return)
  query=$categories_query
  expected="$(categories_without)
15|NEW15|N15|R15"
}

# --- partners, prices and slips ---------------------------------------------------------------

# Partners, staff and products for the price and slip screens.
seed_partners() {
  seed_master "
INSERT INTO Tbn (Code, kana, Namae, Ryaku) VALUES (1, 'ｱ', '卸', '卸'), (2, 'ｲ', '小売', '小売');
INSERT INTO Sbn (Code, kana, Namae, Ryaku) VALUES (1, 'ｱ', '問屋', '問屋');
INSERT INTO Tan (Code, kana, Namae, Ryaku) VALUES (1, 'ｱ', '山田', '山田'), (2, 'ｲ', '佐藤', '佐藤');
INSERT INTO Tor (Code, TbnCode, kana, Namae, Tenmei, Ryaku, HsuType, Hsu, Sime, Zeituuchi, TanCode, Shicode)
  VALUES (7, 1, 'ｱ', '七商店', '本店', '七商', 1, 1, 31, 1, 2, 1), (8, 2, 'ｲ', '八商店', ' ', '八商', 1, 1, 31, 1, 1, 1);
INSERT INTO Sir (Code, SbnCode, kana, Namae, Ryaku, HsuType, Hsu, Sime, SimeFlag, Zeituuchi, TanCode, Shicode)
  VALUES (5, 1, 'ｱ', '五問屋', '五問', 1, 1, 31, 1, 1, 1, 1), (6, 1, 'ｲ', '六問屋', '六問', 1, 1, 31, 1, 1, 2, 1);
INSERT INTO Hin (Code, HbnCode, kana, Namae, Ryaku, ZeiFlag, UTanka, STanka) VALUES
  ('0000000000011', 0, 'ｱ', '十一番', '十一', 1, 1000000, 600000),
  ('0000000000012', 0, 'ｲ', '十二番', '十二', 1, 2000000, 1200000),
  ('0000000000013', 0, 'ｳ', '十三番', '十三', 1, 3000000, 1800000),
  ('0000000000014', 0, 'ｴ', '十四番', '十四', 1, 4000000, 2400000);"
}

# Special prices: the customer and the products chosen in the lookup, prices typed on.
case_prices() {
  seed_partners
  screen="単価"
  menu=(Left Down Down Down Down Right Down Down Down Return)
  keys=(F6 Return F6 Down Return 1 5 0 Return Return F6 Down Down Return 2 5 0 Return Return)
  query="SELECT TorCode, HinCode, Tanka FROM Tka ORDER BY TorCode, HinCode"
  expected="7|0000000000012|1500000
7|0000000000013|2500000"
}

# A slip's header up to its first line: the partner chosen in the lookup (rows down from the
# first), then the trade type by a keypad digit.
slip_header() { # PARTNER_ROW TRADE_KEY
  local down=() i
  for ((i = 0; i < $1; i++)); do down+=(Down); done
  printf '%s\n' Return Return Return Return Return F6 "${down[@]}" Return Return
  [ "$sales" = 1 ] && echo Return
  printf '%s\n' "$2" Return Return Return Return
}
# One line: the product code and the quantity; the prices as the product gives them.
slip_line() { # CODE QTY
  printf '%s\n' Return "text:$1" Return Return "text:$2" Return Return Return Return
}
slip_query() { # HEADER_TABLE LINE_TABLE PARTNER_FIELD
  echo "SELECT 'slip', Dno, $3, Kubun, TanCode FROM s.$1 ORDER BY Dno;
SELECT 'line', Dno, Eda, Kubun, HinCode, Suu, UTanka, UGaku FROM s.$2 ORDER BY Dno, Eda"
}

# Two purchase slips of several lines, each supplier chosen in the lookup.
case_purchase() {
  seed_partners
  sales=0
  screen="仕入伝票処理"
  menu=(Down Return)
  mapfile -t keys < <(slip_header 1 KP_1; slip_line 11 3; slip_line 12 2; echo F10
                      slip_header 0 KP_2; slip_line 13 4; slip_line 14 1; slip_line 11 5; echo F10)
  query=$(slip_query Dsr Dsd SirCode)
  expected="slip|1|6|0|2
slip|2|5|1|1
line|1|1|0|0000000000011|3|600000|1800000
line|1|2|0|0000000000012|2|1200000|2400000
line|2|1|0|0000000000013|4|1800000|7200000
line|2|2|0|0000000000014|1|2400000|2400000
line|2|3|0|0000000000011|5|600000|3000000"
}

# Two sales slips of several lines, each customer chosen in the lookup.
case_sales() {
  seed_partners
  sales=1
  screen="売上伝票処理"
  menu=(Return)
  mapfile -t keys < <(slip_header 1 KP_2; slip_line 12 3; slip_line 13 2; echo F10
                      slip_header 0 KP_1; slip_line 14 1; slip_line 11 6; echo F10)
  query=$(slip_query Dur Dud TorCode)
  expected="slip|1|8|1|1
slip|2|7|0|2
line|1|1|0|0000000000012|3|2000000|6000000
line|1|2|0|0000000000013|2|3000000|6000000
line|2|1|0|0000000000014|1|4000000|4000000
line|2|2|0|0000000000011|6|1000000|6000000"
}

# A receipt: the customer chosen by its code, two rows typed and four left empty, and the save
# question the last row's Enter asks answered by an Enter typed ahead; then a second receipt
# typed on and saved by F10.
case_receipt() {
  seed_partners
  screen="入金伝票処理"
  menu=(Down Down Return)
  keys=(Return Return Return Return Return 8 Return Return Return Return
        Return text:A Return 1 2 0 0 0 Return  Return text:B Return 3 4 5 Return)
  local r
  for r in 3 4 5 6; do keys+=(Return Return Return); done
  keys+=(Return
         Return Return Return Return Return 7 Return Return Return Return
         Return text:C Return 5 0 0 Return F10)
  query="SELECT Dno, Eda, TanCode, TbnCode, TorCode, NouCode, Kubun, Nnaiyo, NGaku FROM s.Dny ORDER BY Dno, Eda"
  expected="1|1|1|2|8|0|1|A|120000000
1|2|1|2|8|0|1|B|3450000
2|1|2|1|7|0|1|C|5000000"
}

# --- windows the menu opens, Esc closes, the password hands on ----------------------------------

# The record typed on the customer categories screen.
category_record=(1 5 Return text:NEW15 Return text:N15 Return text:R15 Return Return)

# The menu's keys to the customer categories and a record there, typed at once from the menu.
case_menu_categories() {
  screen="メニュー"
  keys=("${categories_menu[@]}" "${category_record[@]}")
  query=$categories_query
  expected="15|NEW15|N15|R15"
}

# The sales slip opened from the menu and a slip typed at once.
case_menu_sales() {
  seed_partners
  sales=1
  screen="メニュー"
  mapfile -t keys < <(echo Return; slip_header 1 KP_2; slip_line 12 3; echo F10)
  query=$(slip_query Dur Dud TorCode)
  expected="slip|1|8|1|1
line|1|1|0|0000000000012|3|2000000|6000000"
}

# The menu's 摘要 window, a memo typed and taken, then the menu's keys to the customer
# categories and a record there, all typed at once from the menu.
case_menu_memo() {
  screen="メニュー"
  keys=(Left Down Down Down Right Down Down Down Down Down Down Return text:MEMO Return
        Left Down Right Return "${category_record[@]}")
  query="SELECT 'memo', Tekiyo FROM Tek; $categories_query"
  expected="memo|MEMO
15|NEW15|N15|R15"
}

# The start-up password, then the menu's keys and a record, all typed at once. The password is
# stored as an earlier version kept it (plain text), which the program still takes.
case_password() {
  seed_master "UPDATE zSysFunc SET contents = 'PW9' WHERE Code = 123"
  start=password
  keys=(text:PW9 Return "${categories_menu[@]}" "${category_record[@]}")
  query=$categories_query
  expected="15|NEW15|N15|R15"
}

# The same keys at a fast typist's steady pace, a few milliseconds apart: they keep arriving while
# the password closes, the splash window closes with no other window of the program's shown, and
# the menu is mapped.
case_password_paced() {
  case_password
  type_keys() { local delay=3; send_keys "${keys[@]}"; }
}

# A customer category, Esc to the menu, the menu's keys to the supplier categories and one there.
case_escape_categories() {
  screen="得意先分類マスター"
  menu=("${categories_menu[@]}")
  keys=("${category_record[@]}" Escape Left Down Right Return
        2 Return text:SUP2 Return text:S2 Return text:RS2 Return Return)
  query="SELECT 'customer', Code, kana, Namae, Ryaku FROM Tbn;
SELECT 'supplier', Code, kana, Namae, Ryaku FROM Sbn ORDER BY Code"
  expected="customer|15|NEW15|N15|R15
supplier|2|SUP2|S2|RS2"
}

# A sales slip saved with F10, Esc to the menu, the purchase slip screen and a slip there.
case_escape_slips() {
  seed_partners
  screen="売上伝票処理"
  menu=(Return)
  mapfile -t keys < <(sales=1 slip_header 1 KP_2; slip_line 12 3; printf "%s\n" F10 Escape Down Return
                      sales=0 slip_header 1 KP_1; slip_line 13 2; echo F10)
  query="SELECT 'sales', Dno, TorCode, Kubun, TanCode FROM s.Dur;
SELECT 'sales line', Dno, Eda, HinCode, Suu, UGaku FROM s.Dud;
SELECT 'purchase', Dno, SirCode, Kubun, TanCode FROM s.Dsr;
SELECT 'purchase line', Dno, Eda, HinCode, Suu, UGaku FROM s.Dsd"
  expected="sales|1|8|1|1
sales line|1|1|0000000000012|3|6000000
purchase|1|6|0|2
purchase line|1|1|0000000000013|2|3600000"
}

# A customer category screen open, the menu brought forward by the window manager (as by the
# task bar or Alt+Tab), and keys typed at once: they go to the menu, whose keys open the 摘要
# window, where a memo is typed. None reaches the screen behind.
case_front_menu() {
  brings_forward=1
  screen="得意先分類マスター"
  menu=("${categories_menu[@]}")
  type_keys() {
    timeout 10 xdotool search --name 'メニュー' windowactivate --sync 2>/dev/null
    send_keys Left Up Right Down Down Down Down Down Down Return text:MEMO Return
  }
  query="SELECT 'memo', Tekiyo FROM Tek; SELECT 'customer', Code FROM Tbn"
  expected="memo|MEMO"
}

# --- long runs --------------------------------------------------------------------------------

# Five sales lines not yet posted, on one cash slip of customer 8, dated today.
seed_pending_sales() {
  local sql="INSERT INTO Dur (Dno, Hizuke, TanCode, TbnCode, TorCode, Tekiyo, SNo, Kubun, NouCode, EigCode)
  VALUES (1, date('now', 'localtime'), 1, 2, 8, ' ', 0, 1, 0, 1);" e
  for e in 1 2 3 4 5; do
    sql+="INSERT INTO Dud (Dno, Eda, Kubun, Hizuke, HinCode, HinNamae, Suu, STanka, sGaku, UTanka, UGaku,
      TorCode, ZeiGaku, ZeiFlag, EigCode, Getudo, ThiFlag)
      VALUES (1, $e, 0, date('now', 'localtime'), '000000000001$(((e - 1) % 4 + 1))', ' ', $e, 0, 0,
              1000000, $((e * 1000000)), 8, 0, 1, 1, CAST(strftime('%m', 'now', 'localtime') AS INTEGER), -1);"
  done
  sqlite3 "$template/$year/SLIP.MDB" "$sql" || fail "seeding SLIP.MDB failed"
}

# The posting question of the customer ledger answered, and while the run goes on the Esc that
# closes the ledger screen, the menu's keys to the customer categories and a record there.
case_posting() {
  seed_partners
  seed_pending_sales
  screen="選択"
  menu=(Left Down Right Down Return)
  keys=(Return Escape Left Down Down Down Right Return "${category_record[@]}")
  query="SELECT 'pending', count(*) FROM s.Dud WHERE ThiFlag <> 0;
SELECT 'sold', HinCode, sum(USuu), sum(UGaku) FROM s.ThiD GROUP BY HinCode;
$categories_query"
  expected="pending|0
sold|0000000000011|6|6000000
sold|0000000000012|2|2000000
sold|0000000000013|3|3000000
sold|0000000000014|4|4000000
1|ｱ|卸|卸
2|ｲ|小売|小売
15|NEW15|N15|R15"
}

# The posting run's ledger screen is shown, or the program ended.
ledger_shown() { xdotool search --onlyvisible --pid "$program_pid" --name '台帳範囲' >/dev/null 2>&1 || ended "$program_pid"; }

# The same, the keys typed at once when the ledger screen shows as the run ends.
case_posting_end() {
  case_posting
  type_keys() {
    send_keys Return
    poll 600 ledger_shown
    send_keys "${keys[@]:1}"
  }
}

# The files of the year: the compaction leaves the previous versions as .BAK.
year_files() {
  local f names=()
  for f in "$1/$year"/*; do names+=("${f##*/}"); done
  echo "# files: ${names[*]}"
}

# データ最適化 confirmed, and an Enter typed while it runs: typed slowly, it answers the alert
# that ends the run (and the program). It must not choose データ最適化 again on the menu behind.
case_optimize() {
  screen="選択"
  menu=(Left Down Down Right Down Down Down Return)
  keys=(Return Return)
  query=""   # the files are not opened while the run may be checking that no one has them
  probe() { year_files "$1"; }
  expected="# files: MASTER.BAK MASTER.MDB SLIP.BAK SLIP.MDB
# the program ended"
}

# --- the printer dialog and the preview ---------------------------------------------------------

# A line for each PDF in the folder: the slip it prints.
printed_pdfs() {
  need pdftotext
  local f
  for f in "$1"/*.pdf; do
    [ -e "$f" ] && echo "# PDF: $(pdftotext -layout "$f" - 2>/dev/null | grep -o '伝票No\.[0-9]*' | paste -sd ' ')"
  done
  return 0
}

# Keys on the sales slip screen: a slip saved and printed with F9 and the printer dialog's
# Return (to a PDF: no printer here), then a second slip saved with F10. CLOSE: keys that close
# what printing leaves open (the preview's Esc).
printed_slips() { # CLOSE...
  sales=1
  slip_header 1 KP_2; slip_line 12 3; printf '%s\n' F9 Return "$@"
  slip_header 0 KP_1; slip_line 14 1; echo F10
}
printed_query="$(slip_query Dur Dud TorCode)"

case_print_dialog() {
  seed_partners
  screen="売上伝票処理"
  menu=(Return)
  mapfile -t keys < <(printed_slips)
  query=$printed_query
  probe() { printed_pdfs "$1"; }
  expected="slip|1|8|1|1
slip|2|7|0|2
line|1|1|0|0000000000012|3|2000000|6000000
line|2|1|0|0000000000014|1|4000000|4000000
# PDF: 伝票No.1"
}

# The same with the preview on: its Esc closes it.
case_print_preview() {
  seed_partners
  seed_master "UPDATE zSysFunc SET contents = '1' WHERE Code = 2"
  screen="売上伝票処理"
  menu=(Return)
  mapfile -t keys < <(printed_slips Escape)
  query=$printed_query
  probe() { printed_pdfs "$1"; }
  expected="slip|1|8|1|1
slip|2|7|0|2
line|1|1|0|0000000000012|3|2000000|6000000
line|2|1|0|0000000000014|1|4000000|4000000"
}

# --- the focus of other applications ------------------------------------------------------------

compacted_files="# files: MASTER.BAK MASTER.MDB SLIP.BAK SLIP.MDB"
run_done() { [ "$(year_files "$dir")" = "$compacted_files" ] || ended "$program_pid"; }
# The alert is the program's modal window with its title (the progress message and the hidden
# lookup window share the title, not the modal state).
alert_up() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$program_pid" --name Quorvel 2>/dev/null); do
    xprop -id "$w" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MODAL && return 0
  done
  ended "$program_pid"
}
focused_on() { [ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "$1" ]; }

# Another application opens and the person clicks into it (sets other, its process).
turn_to_other() {
  xmessage -geometry +0+0 -buttons okay:7 -default okay -title xkeys-other "another application" 2>/dev/null &
  other=$!
  poll 200 focused_on xkeys-other
  xdotool mousemove --window "$(xdotool search --name '^xkeys-other$' | head -n1)" 5 5 click 1
}
# An Enter typed now: whether it answered the other application (sets answered).
answer_other() {
  answered=no
  send_keys Return
  if poll 40 ended "$other"; then
    wait "$other"
    [ $? = 7 ] && answered=yes
  else
    stop "$other"
  fi
}

# The alert's own pixels (an X window dump without its header: the name it carries and where
# the window stands do not count).
window_pixels() { # WINDOW FILE
  local dump=$2.xwd header colours
  xwd -silent -id "$1" >"$dump" 2>/dev/null || return 1
  header=$(od -An -tu4 --endian=big -j0 -N4 "$dump" | tr -d ' ')
  colours=$(od -An -tu4 --endian=big -j76 -N4 "$dump" | tr -d ' ')
  tail -c +$((header + colours * 12 + 1)) "$dump" >"$2"
}
alert_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$program_pid" --name Quorvel 2>/dev/null); do
    xprop -id "$w" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MODAL && echo "$w" && return 0
  done
  return 1
}
focused_on_ours() { [ "$(xdotool getwindowfocus getwindowname 2>/dev/null | sed 's/^ *//; s/ *$//')" = "$1" ]; }
same_pixels() { window_pixels "$1" "$2" && cmp -s "$2" "$3"; }

# The same alert raised while the program has the focus, then left for another application
# (a click in its window): what the alert must look like without the focus. Taken once, before
# the runs, by a program of its own.
reference_alert() {
  local dir="$work/reference" other w
  cp -a "$template" "$dir"
  (cd "$dir" && exec env QT_QPA_PLATFORM=xcb "$soranex" >"$work/reference.log" 2>&1) &
  program_pid=$!
  wait_window Quorvel || fail "reference alert: no password request"
  slow_keys Return
  wait_window "メニュー" || fail "reference alert: no menu"
  slow_keys "${menu[@]}"
  wait_window "$screen" || fail "reference alert: no $screen"
  slow_keys Return
  poll 400 alert_up
  w=$(alert_window) || fail "reference alert: no alert"
  poll 200 focused_on_ours Quorvel || fail "reference alert: the alert has not the focus"
  xmessage -geometry +0+0 -title xkeys-reference "another application" 2>/dev/null &
  other=$!
  poll 200 focused_on xkeys-reference
  xdotool mousemove --window "$(xdotool search --name '^xkeys-reference$' | head -n1)" 5 5 click 1
  poll 200 focused_on xkeys-reference || fail "reference alert: the other application has not the focus"
  sleep 0.5   # drawn as left
  window_pixels "$w" "$work/alert-reference" || fail "reference alert: no dump of the alert"
  stop "$other" "$program_pid"
  program_pid=
}

# The person starts データ最適化 and turns to another application while it runs (a click in its
# window): the alert at the run's end waits for the window manager, the focus stays on the other
# window, and the Enter typed there answers it (xmessage, ending with status 7). The alert is
# drawn at once all the same: its pixels are those of the same alert raised while the program had
# the focus. The program is held (SIGSTOP) from the Enter that starts the run until the other
# window has the focus, so that the run ends after the turn at every pace. (Its expected lines are
# written out: the pace does not matter here.)
# データ最適化 chosen on the menu, its files and what the run saw.
optimize_chosen() {
  screen="選択"
  menu=(Left Down Down Right Down Down Down Return)
  query=""
  probe() {
    year_files "$1"
    [ ! -f "$1/other" ] || cat "$1/other"
  }
}
optimize_beside_other() {
  brings_forward=1   # the person turns to the other application and back
  need xmessage
  optimize_chosen
}
# The Enter that starts the run, an act of the person's (ACT...: a command) while the program is
# held, and the run's end alert up.
alert_raised_after() { # ACT...
  hold_program
  send_keys Return
  "$@"
  say "run $n: $* done"
  kill -CONT "$program_pid"
  poll 400 run_done
  poll 200 alert_up
}
alert_raised_beside_other() { alert_raised_after turn_to_other; }
case_other_focus() {
  optimize_beside_other
  need xwd
  [ -n "${XKEYS_PRINT:-}" ] || reference_alert
  type_keys() {
    local other focus answered drawn=no w
    alert_raised_beside_other
    # drawn without the focus, as soon as it can be
    if w=$(alert_window) && poll 200 same_pixels "$w" "$work/alert$n" "$work/alert-reference"; then drawn=yes; fi
    sleep 0.5   # time to take the focus, if it would
    focus=$(xdotool getwindowfocus getwindowname 2>/dev/null | sed 's/^ *//')
    say "run $n: focus on ${focus:-nothing} at the alert"
    answer_other
    printf '# focus at the alert: %s\n# the Enter answered the other application: %s\n# the alert drawn: %s\n' \
      "$focus" "$answered" "$drawn" >"$dir/other"
  }
  expected="$compacted_files
# focus at the alert: xkeys-other
# the Enter answered the other application: yes
# the alert drawn: yes"
}

# The customer ledger's posting run with sales pending, and another application to turn to.
posting_beside_other() {
  brings_forward=1   # the person turns to the other application and back
  need xmessage
  seed_partners
  seed_pending_sales
  screen="選択"
  menu=(Left Down Right Down Return)
  query="SELECT 'pending', count(*) FROM s.Dud WHERE ThiFlag <> 0"
  probe() { [ ! -f "$1/other" ] || cat "$1/other"; }
}

# The person answers the posting question of the customer ledger and at once turns to another
# application (it opens and takes a click): neither the run, nor the ledger screen it shows at
# its end, takes the focus back; the Enter typed there answers the other application. The
# program is held from the Enter until the other window has the focus, so that the run and the
# ledger screen come after the turn at every pace (the Enter's release then waits for the screen).
case_other_focus_posting() {
  posting_beside_other
  type_keys() {
    local other focus answered
    hold_program
    send_keys Return
    turn_to_other
    kill -CONT "$program_pid"
    poll 600 ledger_shown
    sleep 0.5   # time to take the focus, if it would
    focus=$(xdotool getwindowfocus getwindowname 2>/dev/null | sed 's/^ *//')
    answer_other
    printf '# focus after the run: %s\n# the Enter answered the other application: %s\n' "$focus" "$answered" >"$dir/other"
  }
  expected="pending|0
# focus after the run: xkeys-other
# the Enter answered the other application: yes"
}

# --- the person's own choice of window wins ---------------------------------------------------

# The alert at the end of データ最適化 raised while another application has the focus (the
# program held until then, as in other_focus), then a click inside the alert, away from its
# button, and an Enter: the click gives the alert the keys, and the Enter answers it (which
# ends the program), not the other application.
case_other_click_alert() {
  optimize_beside_other
  type_keys() {
    local other focus answered w
    alert_raised_beside_other
    if w=$(alert_window); then
      xdotool mousemove --window "$w" 4 4 click 1
      poll 40 focused_on_ours Quorvel
    fi
    focus=$(xdotool getwindowfocus getwindowname 2>/dev/null | sed 's/^ *//')
    say "run $n: focus on ${focus:-nothing} after the click"
    answer_other
    printf '# focus after the click: %s\n# the Enter answered the other application: %s\n' "$focus" "$answered" >"$dir/other"
  }
  expected="$compacted_files
# focus after the click: Quorvel
# the Enter answered the other application: no
# the program ended"
}

# The same alert raised while another application has the focus, brought forward by the window
# manager's own means, and an Enter: BRING is title (a click on the alert's title bar, which is
# the window manager's) or activate (the window manager's activation, as a task bar asks it). The
# alert takes the keys, and the Enter answers it (which ends the program), not the other
# application.
alert_brought_forward() { # BRING
  optimize_beside_other
  bring=$1
  type_keys() {
    local other focus answered w
    alert_raised_beside_other
    if w=$(alert_window); then
      case $bring in
        title) click_title "$w" ;;
        activate) xdotool windowactivate "$w" 2>/dev/null ;;
      esac
      poll 40 focused_on_ours Quorvel
    fi
    focus=$(xdotool getwindowfocus getwindowname 2>/dev/null | sed 's/^ *//')
    say "run $n: focus on ${focus:-nothing} after the window manager brought the alert forward ($bring)"
    answer_other
    printf '# focus after the alert was brought forward: %s\n# the Enter answered the other application: %s\n' \
      "$focus" "$answered" >"$dir/other"
  }
  expected="$compacted_files
# focus after the alert was brought forward: Quorvel
# the Enter answered the other application: no
# the program ended"
}
# A click on the middle of a window's title bar: above the window, within the top of the frame
# the window manager gives it (_NET_FRAME_EXTENTS: left, right, top, bottom).
click_title() { # WINDOW
  local x y width top
  x=$(xwininfo -id "$1" | awk '/Absolute upper-left X:/ {print $4}')
  y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y:/ {print $4}')
  width=$(xwininfo -id "$1" | awk '/Width:/ {print $2}')
  top=$(xprop -id "$1" _NET_FRAME_EXTENTS | awk -F', ' '/=/ {print $3}')
  [ -n "$top" ] && [ "$top" -gt 0 ] || fail "the window manager gave the alert no title bar"
  say "run $n: a click at $((x + width / 2)),$((y - top / 2)) (the window at $x,$y, its title bar $top high)"
  xdotool mousemove $((x + width / 2)) $((y - top / 2)) click 1
}
case_title_alert() { alert_brought_forward title; }
case_activate_alert() { alert_brought_forward activate; }

# Another application stands open, the program has the focus back (the window manager's switch),
# and the keys are typed; then the person turns to the other application at once: SWITCH is
# click (a click in its window) or activate (the window manager's own switch, as by the task bar
# or Alt+Tab). In the odd runs the window manager is held from before the turn until the program
# has shown WINDOW (a name; empty: for half a second), as a busy machine may delay it, so that it
# handles the turn only after the program has made its moves; the program runs on. The other
# application keeps the focus, and the Enter typed there answers it. Sets focus and answered.
other_behind() {
  ours=$(xdotool getactivewindow)
  xmessage -geometry +0+0 -buttons okay:7 -default okay -title xkeys-other "another application" 2>/dev/null &
  other=$!
  poll 200 focused_on xkeys-other
  timeout 10 xdotool windowactivate --sync "$ours" 2>/dev/null
  poll 200 window_settled "$screen"
}
turn_away() { # SWITCH WINDOW KEYS...
  local switch=$1 window=$2 w held=
  shift 2
  w=$(xdotool search --name '^xkeys-other$' | head -n1)
  [[ $n =~ ^[0-9]+$ ]] && ((n % 2 == 1)) && held=1
  send_keys "$@"
  [ -z "$held" ] || hold_wm
  case $switch in
    click) xdotool mousemove --window "$w" 5 5 click 1 ;;
    activate) xdotool windowactivate "$w" 2>/dev/null ;;
  esac
  if [ -n "$held" ]; then
    if [ -n "$window" ]; then
      shown_by_program() { xdotool search --pid "$program_pid" --name "$window" >/dev/null 2>&1 || ended "$program_pid"; }
      poll 600 shown_by_program
    fi
    sleep 0.5
    release_wm
  fi
  say "run $n: turned away ($switch${held:+, the window manager held})"
}
other_kept() { # what the turn left: the focus, and whom the Enter answered
  sleep 0.5   # time to take the focus, if it would
  focus=$(xdotool getwindowfocus getwindowname 2>/dev/null | sed 's/^ *//')
  answer_other
  printf '# focus after the turn: %s\n# the Enter answered the other application: %s\n' "$focus" "$answered" >"$dir/other"
}
other_kept_lines="# focus after the turn: xkeys-other
# the Enter answered the other application: yes"

# The posting question answered, and the person turns to the other application at once: the run
# and the ledger screen it shows at its end never take the focus back.
posting_turned_away() { # SWITCH
  posting_beside_other
  switch=$1
  type_keys() {
    local other focus answered ours
    other_behind
    turn_away "$switch" '台帳範囲' Return
    poll 600 ledger_shown
    other_kept
  }
  expected="pending|0
$other_kept_lines"
}
case_click_away_posting() { posting_turned_away click; }
case_switch_away_posting() { posting_turned_away activate; }

# A click on the other application in the middle of a burst of keys on a screen: what was typed
# before it is stored, and the program does not take the focus back.
case_click_away_burst() {
  brings_forward=1
  need xmessage
  screen="得意先分類マスター"
  menu=("${categories_menu[@]}")
  query=$categories_query
  probe() { [ ! -f "$1/other" ] || cat "$1/other"; }
  type_keys() {
    local other focus answered ours
    other_behind
    turn_away click '' "${category_record[@]}" 1 6 Return text:NEW
    other_kept
  }
  expected="15|NEW15|N15|R15
$other_kept_lines"
}

# The delete question answered by an Enter typed ahead of its closing, and the keyboard focus
# then at the root, as when the window manager focused the closing question after the program
# handed the focus on and its unmapping left the focus to the pointer, here over the desktop
# (the window manager held, so that it gives the focus to no window meanwhile). The keys typed
# then are the program's: they store the record as typed slowly.
case_root_after_question() {
  brings_forward=1   # the window manager, held, focuses what it will when let go
  seed_categories
  screen="得意先分類マスター"
  menu=("${categories_menu[@]}")
  question_up() { [ -n "$(question)" ]; }
  question() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$program_pid" --name '選択' 2>/dev/null); do
      xprop -id "$w" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MODAL && echo "$w"
    done
  }
  question_focused() { [ "$(question)" = "$(xdotool getwindowfocus 2>/dev/null)" ]; }
  question_closed() { ! question_up; }
  type_keys() {
    local root
    root=$(xwininfo -root | awk '/Window id:/ {print $4}')
    xdotool mousemove 1279 1023
    send_keys 2 Return F2
    poll 200 question_up
    poll 200 question_focused
    say "run $n: the question has the focus"
    hold_wm
    send_keys Return 1 4 Return
    poll 200 question_closed
    say "run $n: the question closed; the focus at the root"
    xdotool windowfocus "$root"
    send_keys text:JKL Return text:NAME14 Return text:R14 Return Return
    release_wm
  }
  query=$categories_query
  expected="$(categories_without 2)
14|JKL|NAME14|R14"
}

# --- the person's acts on no program's window ---------------------------------------------------

# A spot on the screen over no window (the desktop), as the window manager has placed its own and
# the program's windows: printed as "X Y".
desktop_spot() {
  local root spot
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  for spot in "1200 400" "1200 150" "900 700" "1200 700" "100 700" "640 900"; do
    # shellcheck disable=SC2086
    xdotool mousemove $spot
    if [ "$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')" = "$((root))" ]; then
      echo "$spot"
      return 0
    fi
  done
  return 1
}

# データ最適化 confirmed, and the person clicks the empty desktop while it runs (the program held
# from the Enter until the click, so that the run ends after it at every pace): no program but
# this one was chosen, so the alert at the run's end takes the keys, and the Enter typed then
# answers it (which ends the program).
case_desktop_alert() {
  optimize_chosen
  type_keys() {
    local spot focus
    spot=$(desktop_spot) || fail "no spot of the desktop free of windows"
    # shellcheck disable=SC2086
    alert_raised_after xdotool mousemove $spot click 1
    sleep 0.5   # time to take the focus, if it would
    focus=$(xdotool getwindowfocus getwindowname 2>/dev/null | sed 's/^ *//')
    printf '# focus at the alert: %s\n' "$focus" >"$dir/other"
    send_keys Return
  }
  expected="$compacted_files
# focus at the alert: Quorvel
# the program ended"
}

# The password, and once the menu shows (as the person sees it) the menu's keys to the customer
# categories and a record there: the menu has the keys.
case_password_menu() {
  seed_master "UPDATE zSysFunc SET contents = 'PW9' WHERE Code = 123"
  start=password
  menu_shown() { xdotool search --onlyvisible --pid "$program_pid" --name 'メニュー' >/dev/null 2>&1 || ended "$program_pid"; }
  type_keys() {
    send_keys text:PW9 Return
    poll 400 menu_shown
    sleep 0.5
    send_keys "${categories_menu[@]}" "${category_record[@]}"
  }
  query=$categories_query
  expected="15|NEW15|N15|R15"
}

# --- the password closing beside another application -------------------------------------------

# Another application opens while the password request waits, and the password request is brought
# forward again by the window manager (sets other).
other_behind_password() {
  local ours
  need xmessage
  ours=$(xdotool getactivewindow)
  xmessage -geometry +0+0 -buttons okay:7 -default okay -title xkeys-other "another application" 2>/dev/null &
  other=$!
  poll 200 focused_on xkeys-other
  timeout 10 xdotool windowactivate --sync "$ours" 2>/dev/null
  wait_window Quorvel
}
password_beside_other() {
  need xmessage
  seed_master "UPDATE zSysFunc SET contents = 'PW9' WHERE Code = 123"
  start=password
  probe() { [ ! -f "$1/other" ] || cat "$1/other"; }
}
# The program has come to where no window of its own takes the keys before the menu (its trace).
sink_reached() { grep -q "x keyboard .*on the sink" "$work/program$n.log" 2>/dev/null || ended "$program_pid"; }

# The password, the menu's keys and a record typed with another application open behind the
# password request, at once (PACE empty) or PACE ms apart: as the password request closes, a
# window manager may make the other application's window active by itself (icewm, xfwm4), which
# is no choice of the person's: every key stays with the program, and the other application gets
# none (a Return there would close it).
password_typed_beside_other() { # PACE
  case_password
  password_beside_other
  pace=$1
  type_keys() {
    local other
    other_behind_password
    if [ -n "$pace" ]; then local delay=$pace; fi
    send_keys "${keys[@]}"
    sleep 0.5
    if alive "$other"; then echo "# the other application got no key: yes"; else echo "# the other application got no key: no"; fi >"$dir/other"
    stop "$other"
  }
  expected="15|NEW15|N15|R15
# the other application got no key: yes"
}
case_password_beside_other() { password_typed_beside_other ''; }
case_password_beside_other_paced() { password_typed_beside_other 100; }

# The password typed with another application open behind, and the person turns to it (TURN: a
# function doing it) as the password request closes, the window manager held from before the
# password until the turn, so that the menu cannot take the keys before: the other application gets
# the keys at once, and the Enter typed then answers it.
password_turned_to_other() { # TURN
  brings_forward=1   # the person turns to the other application
  password_beside_other
  query=""
  turn=$1
  type_keys() {
    local other answered
    other_behind_password
    hold_wm
    "$turn"
    poll 40 focused_on xkeys-other
    answer_other
    kill -CONT "$program_pid"   # where it was still stopped
    printf '# the Enter answered the other application: %s\n' "$answered" >"$dir/other"
  }
  expected="# the Enter answered the other application: yes"
}

# The program stopped (as a debugger stops it) once the password request has closed and no window
# of the program's takes the keys; then a click on the other application, the program still stopped.
stopped_then_click() {
  send_keys text:PW9 Return
  poll 200 sink_reached
  hold_program
  release_wm
  xdotool mousemove --window "$(xdotool search --name '^xkeys-other$' | head -n1)" 5 5 click 1
}
case_password_stopped() { password_turned_to_other stopped_then_click; }

# The program stopped (as a debugger or a stalled machine stops it) at once after it has asked for
# the menu's map as the password request closes; the person clicks into the other application and
# types an Enter there: the display serves them while the program is stopped (each step bounded: a
# display held by the stopped program would answer no one).
case_map_stopped() {
  brings_forward=1   # the person turns to the other application
  password_beside_other
  query=""
  program_env=(SORANEX_KEYTRACE_STOP="x mapping")
  type_keys() {
    local other answered=no w
    other_behind_password
    w=$(xdotool search --name '^xkeys-other$' | head -n1)
    send_keys text:PW9 Return
    poll 200 stopped_or_ended "$program_pid"
    say "run $n: the program stopped as the menu maps"
    timeout 2 xdotool mousemove --window "$w" 5 5 click 1
    poll 20 bounded_focus_on xkeys-other
    timeout 2 xdotool key Return
    if poll 20 ended "$other"; then
      wait "$other"
      [ $? = 7 ] && answered=yes
    fi
    kill -CONT "$program_pid"
    stop "$other"
    printf '# the Enter answered the other application: %s\n' "$answered" >"$dir/other"
  }
  expected="# the Enter answered the other application: yes"
}
stopped_or_ended() { case $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) in T | t | Z | '') return 0 ;; esac; return 1; }
bounded_focus_on() { [ "$(timeout 1 xdotool getwindowfocus getwindowname 2>/dev/null)" = "$1" ]; }

# The password's Return, Alt at once (the program held until it is down, so that it is down before
# the password request has closed) and Tab once no window of the program's takes the keys: an
# Alt+Tab begun as the password request closes, the window manager's. (openbox, xfwm4 and icewm switch
# to the window focused before; metacity to the menu it has mapped meanwhile.)
alt_tab_begun() {
  hold_program
  send_keys text:PW9 Return
  xdotool keydown alt
  kill -CONT "$program_pid"
  poll 200 sink_reached
  xdotool key Tab
  release_wm
  sleep 0.3
  xdotool keyup alt
}
case_alt_tab_at_close() { password_turned_to_other alt_tab_begun; }

# --- an input method left on ------------------------------------------------------------------

# The cases below run with an input method left on in hiragana (XKEYS_IM: ibus or fcitx5 with mozc)
# at a typist's pace. Names are typed in romaji ("sakura") and committed with Enter; codes, numbers
# and prices are typed as they are with no input method. What they store is what the same rows
# typed slowly with no input method store (the kana typed as kana).
im_paced() { # DELAY: the case's keys DELAY ms apart
  eval "type_keys() { local delay=$1; send_keys \"\${keys[@]}\"; }"
}
# Romaji typed and committed where a name goes: the word's keys, Enter (the input method's), Enter.
im_word() { printf '%s\n' $(sed 's/./& /g' <<<"$1") Return Return; }

# The customer master: the code of customer 7 (as "７" composing it would be none and the customer
# saved as a new one), its reading and name.
case_im_customer() {
  seed_partners
  screen="取引先"
  menu=(Left Down Down Down Down Right Down Return)
  mapfile -t keys < <(printf '%s\n' 7 Return Return Return; im_word sakura; im_word sakura; echo F10)
  query="SELECT Code, TbnCode, kana, Namae, Ryaku, Sime FROM Tor ORDER BY Code"
  expected="7|1|ｻｸﾗ|さくら|七商|31
8|2|ｲ|八商店|八商|31"
  im_paced 150
}

# The product master: a new product's code, reading and name, the abbreviation typed with the
# input method switched off by 全角/半角 and on again, and the prices.
im_product_keys() {
  printf '%s\n' 2 1 Return Return; im_word sakura; im_word sakura
  printf '%s\n' Zenkaku_Hankaku S 2 1 Zenkaku_Hankaku Return 1 2 0 0 Return 8 0 0 Return Return Return
}
im_product_query="SELECT Code, kana, Namae, Ryaku, UTanka, STanka FROM Hin WHERE Code > '0000000000014' ORDER BY Code"
im_product_row="0000000000021|ｻｸﾗ|さくら|S21|12000000|8000000"
case_im_product() {
  seed_partners
  screen="商品マスター"
  menu=(Left Down Down Down Right Down Down Return)
  mapfile -t keys < <(im_product_keys)
  query=$im_product_query
  expected=$im_product_row
  im_paced 150
}

# A sales slip: product codes and quantities typed with the input method on.
case_im_sales() {
  seed_partners
  sales=1
  screen="売上伝票処理"
  menu=(Return)
  mapfile -t keys < <(slip_header 1 KP_2; slip_line 12 3; slip_line 13 2; echo F10)
  query=$(slip_query Dur Dud TorCode)
  expected="slip|1|8|1|1
line|1|1|0|0000000000012|3|2000000|6000000
line|1|2|0|0000000000013|2|3000000|6000000"
  im_paced 150
}

# The product master opened from the menu and the product typed at once, 40 ms a key: the keys
# typed while the screen opens go through the input method of the box they land in.
case_im_menu_product() {
  seed_partners
  screen="メニュー"
  mapfile -t keys < <(printf '%s\n' Left Down Down Down Right Down Down Return; im_product_keys)
  query=$im_product_query
  expected=$im_product_row
  im_paced 40
}
# The same keys while a busy machine gives the program no processor: all of them typed before it
# goes on, so that the keys for the product master are in before the screen has opened.
case_im_menu_product_held() {
  case_im_menu_product
  type_keys() {
    local delay=40
    kill -STOP "$program_pid"
    send_keys "${keys[@]}"
    kill -CONT "$program_pid"
  }
}

# A click through the window system on the button with CAPTION in the active window, where the
# program's key trace says the button is.
click_button() { # CAPTION
  local at
  at=$(sed -n "s/.* button $1 at \([0-9]*\),\([0-9]*\) in .*/\1 \2/p" "$work/program$n.log" | tail -n1)
  [ -n "$at" ] || { echo "xkeys: no button $1 in the key trace" >&2; return 1; }
  # shellcheck disable=SC2086
  xdotool mousemove --window "$(xdotool getactivewindow)" $at click 1
}

# The customer master, a new customer: its reading still composing ("さくら", not committed) when a
# click on 保存(F10) raises the alert that the closing day is missing (mozc keeps F10 to itself while
# it composes). Enter answers the alert, the closing day is typed and F10 saves. What was composed
# goes into the reading box before the alert opens: never to the alert or the closing day.
case_im_compose_alert() {
  seed_partners
  export SORANEX_KEYTRACE=1   # where the button is
  screen="取引先"
  menu=(Left Down Down Down Down Right Down Return)
  keys=(9 Return 1 Return s a k u r a)
  type_keys() {
    local delay=150
    send_keys "${keys[@]}"
    sleep 0.3
    click_button "保存(F10)"
    send_keys Return 3 1 F10
  }
  query="SELECT Code, TbnCode, kana, Namae, Sime FROM Tor WHERE Code = 9"
  expected="9|1|ｻｸﾗ| |31"
}

# The customer master: its reading still composing when the person clicks into another application,
# then into the screen again (away from its boxes) and types on: Enter, the name, F10. What was
# composed is committed into the reading box as the other application takes the focus: the Enter
# goes on to the name (a composition kept would take it; one lost leaves the reading blank).
other_shown() { xdotool search --onlyvisible --name '^xkeys-other$' >/dev/null 2>&1; }
case_im_compose_other() {
  seed_partners
  screen="取引先"
  menu=(Left Down Down Down Down Right Down Return)
  keys=(7 Return Return Return s a k u r a)
  brings_forward=1   # the person turns to the other application and back
  type_keys() {
    local delay=150 other screen_window
    send_keys "${keys[@]}"
    sleep 0.3
    screen_window=$(xdotool getactivewindow)
    # (a window manager may keep the focus from it: it is clicked once it shows)
    xmessage -geometry +0+0 -buttons okay:7 -default okay -title xkeys-other "another application" 2>/dev/null &
    other=$!
    poll 200 other_shown
    xdotool mousemove --window "$(xdotool search --name '^xkeys-other$' | head -n1)" 5 5 click 1
    poll 100 focused_on xkeys-other
    xdotool mousemove --window "$screen_window" 4 4 click 1
    poll 100 focused_on_ours "$screen"
    send_keys Return $(im_word sakura) F10
    stop "$other"
  }
  query="SELECT Code, TbnCode, kana, Namae, Ryaku, Sime FROM Tor WHERE Code = 7"
  expected="7|1|ｻｸﾗ|さくら|七商|31"
}
