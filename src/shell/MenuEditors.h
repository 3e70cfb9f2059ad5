#pragma once
// The menu's three in-place editors ("摘要", "画面スケール", "パスワード"): each edits one
// value through the one-line request window, without a screen of its own. None of them
// changes the running program: the scale and the password count from the next start.
//
// Table Tek (main database) holds the memo in Tekiyo; only its first row is used, and this
// editor adds it when the table is empty. No other part of the program reads the memo.
//
// Each edit is stored as the record screens save (entry::saveWithRetry): a lock is waited
// out for a bounded time, then told with the in-use message, and the request window comes
// again holding what was typed. After such a failure an empty memo or scale answer, or "いいえ"
// to the password's confirmation, gives up. Errors while reading reach the menu's handler.
namespace main_menu_editors {

// The memo: the first 36 characters of the answer; an empty answer changes nothing.
void EditTekiyo();

// Settings row 1: the answer's numeric characters, the answer clamped to 0.7 .. 2 first
// (an empty or unreadable answer becomes "0.7"). A missing row is added, offering "1".
void EditScale();

// Settings row 123: the new password asked masked, confirmed with one "*" per character,
// stored as its salted digest (the empty password as empty text).
void ChangePassword();

// Puts the three into the menu's tasks (shell/Screens.h).
void install();

}
