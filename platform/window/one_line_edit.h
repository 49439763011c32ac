// One-line text fields: what a one-line edit control may hold. Line breaks
// and the other control characters (C0, DEL, C1, and Unicode's line and
// paragraph separators) have no place on one line and are taken out.
//
// THREAD SAFETY: user-interface thread.
#pragma once

class CWnd;

// From now on the one-line edit control `edit` takes no control character:
// whatever enters it (typing, pasting, dropping, SetWindowText) loses them,
// the caret staying after what was put in. The text it holds now is
// cleaned as well. Does nothing for a window that is no one-line edit.
void KeepEditOnOneLine(CWnd& edit);
