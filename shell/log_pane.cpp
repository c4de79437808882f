#include "shell/log_pane.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "common/dialog_item.h"
#include "common/timeline.h"
#include "resources/resource_ids.h"
#include "shell/app_state.h"
#include "shell/shell_core.h"
#include "shell/log_pane_setup.h"

namespace {

// Lines that come faster than anyone reads are put in with the pane's
// drawing off; the timer turns it on again and repaints once, so the pane is
// painted at most every kRepaintMs (under 30 times a second) and shows a new
// line at the latest then.
constexpr UINT_PTR kRepaintTimer = 0x5057;
constexpr UINT kRepaintMs = 34;

// What the pane's vertical scroll bar looks like: its place, its thumb's and
// the state of its parts.
struct ScrollLook {
    RECT bar = {};
    int thumbTop = 0;
    int thumbBottom = 0;
    DWORD state[CCHILDREN_SCROLLBAR + 1] = {};
};

bool operator==(const ScrollLook& a, const ScrollLook& b) {
    return EqualRect(&a.bar, &b.bar) && a.thumbTop == b.thumbTop &&
           a.thumbBottom == b.thumbBottom &&
           std::equal(a.state, a.state + CCHILDREN_SCROLLBAR + 1, b.state);
}

// UI thread only.
HWND deferredPane = nullptr;
DWORD deferredSince = 0;
// The scroll bar as the screen shows it while the drawing is off. Drawing
// it is most of a repaint under Wine (its themed frame, 4-9 ms), and a pane
// that follows the log keeps its thumb at the bottom, at its least length,
// while it grows: most repaints need not draw it.
ScrollLook shownLook;
bool shownLookKnown = false;

// Lines that come while the drawing is off wait here and go into the pane
// together when it is drawn again: under Wine one EM_REPLACESEL costs
// 0.2-0.6 ms (the fuller the pane, the more), about the same for one line
// as for thirty. Any message to the pane from anywhere else puts them in
// first, so whoever reads or changes the pane finds the log as if every
// line had gone in at once.
constexpr size_t kMaxWaitingChars = 16384;
std::wstring waitingText;
size_t waitingFrom = 0;  // what lies before is in the pane
HWND waitingPane = nullptr;
bool puttingIn = false;
constexpr int kLinesAPiece = 4;
// True while repaintNow answers other threads' messages between its pieces.
bool repainting = false;
// The pane that paneProcedure watches, and the edit control's own window
// procedure behind it.
HWND preparedPane = nullptr;
WNDPROC editProcedure = nullptr;
// Every line of a burst looks for the pane; GetDlgItem would ask the window
// server each time.
DialogItem logPane(IDC_LOG);
// True while the dialog puts in a line another thread sent and has not
// replied yet.
bool servingSentLine = false;

// The sender of the line being put in goes on from here, once its line is
// in, while the dialog's thread still works on (paints the pane). False for
// a line that was not sent from another thread, or was replied to already.
bool releaseLineSender() {
    if (!servingSentLine)
        return false;
    servingSentLine = false;
    ReplyMessage(TRUE);
    return true;
}

// A scroll bar that cannot be read counts as changed.
bool readScrollLook(HWND edit, ScrollLook& look) {
    SCROLLBARINFO info = {};
    info.cbSize = sizeof info;
    if (!GetScrollBarInfo(edit, OBJID_VSCROLL, &info))
        return false;
    look.bar = info.rcScrollBar;
    look.thumbTop = info.xyThumbTop;
    look.thumbBottom = info.xyThumbBottom;
    std::copy(info.rgstate, info.rgstate + CCHILDREN_SCROLLBAR + 1, look.state);
    return true;
}

LRESULT send(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(edit, message, wParam, lParam);
}

// Drops the oldest whole lines so that the pane keeps room to grow, and
// carries the selection over to the text that remains. Returns the number
// of lines dropped; `following` turns true when the reader's place went.
long dropOldestLines(HWND edit, DWORD& start, DWORD& end, bool& following) {
    PW_TIMELINE_SPAN("pane drop");
    long length = static_cast<long>(send(edit, WM_GETTEXTLENGTH, 0, 0));
    long firstKept = length - shellcore::kKeptPaneChars;
    long line = static_cast<long>(send(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(firstKept), 0));
    long cut = static_cast<long>(send(edit, EM_LINEINDEX, static_cast<WPARAM>(line + 1), 0));
    if (cut <= 0)
        return 0;  // lines are short, so this does not happen
    send(edit, EM_SETSEL, 0, cut);
    send(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    shellcore::Selection kept = shellcore::selectionAfterDrop(start, end, cut);
    if (kept.gone) {
        following = true;
        long rest = static_cast<long>(send(edit, WM_GETTEXTLENGTH, 0, 0));
        kept = {rest, rest, false};
    }
    start = static_cast<DWORD>(kept.start);
    end = static_cast<DWORD>(kept.end);
    return line + 1;
}

// What WM_SETREDRAW does in the default window procedure; Wine's edit
// control keeps painting each change through it, so the style bit is set here.
void drawPane(HWND edit, bool on) {
    LONG_PTR style = GetWindowLongPtrW(edit, GWL_STYLE);
    SetWindowLongPtrW(edit, GWL_STYLE, on ? style | WS_VISIBLE : style & ~WS_VISIBLE);
}

// Puts text that ends in a line break into the pane behind its last line,
// keeping a reader's selection and view.
void insertText(HWND edit, const wchar_t* text) {
    DWORD start = 0;
    DWORD end = 0;
    send(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    long length = static_cast<long>(send(edit, WM_GETTEXTLENGTH, 0, 0));
    // No mark and the caret behind the last line: the pane follows the log.
    // Otherwise a reader has marked text or put the caret elsewhere, and both
    // the mark and the view stay.
    bool following = start == end && static_cast<long>(end) == length;
    long firstLine = following ? 0 : static_cast<long>(send(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
    const bool drop = shellcore::logDropNeeded(length, lstrlenW(text));
    if (drop) {
        firstLine -= dropOldestLines(edit, start, end, following);
        length = static_cast<long>(send(edit, WM_GETTEXTLENGTH, 0, 0));
    }
    // Always behind the last line: inserting at a caret the reader put
    // elsewhere would split a line of the log. A pane that follows has its
    // caret there already, unless the drop moved it.
    if (!following || drop)
        send(edit, EM_SETSEL, static_cast<WPARAM>(length), length);
    // Replacing the selection scrolls the caret into view, which is all a
    // pane that follows needs.
    send(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
    if (!following) {
        send(edit, EM_SETSEL, start, end);
        long moved = static_cast<long>(send(edit, EM_GETFIRSTVISIBLELINE, 0, 0)) -
                     (firstLine > 0 ? firstLine : 0);
        if (moved != 0)
            send(edit, EM_LINESCROLL, 0, -moved);
    }
}

// Puts the waiting lines before character `until` of waitingText into the
// pane; the rest waits on.
void putWaitingLinesIn(HWND edit, size_t until) {
    if (edit == waitingPane && until > waitingFrom) {
        PW_TIMELINE_SPAN("pane lines in");
        const std::wstring piece = waitingText.substr(waitingFrom, until - waitingFrom);
        puttingIn = true;
        insertText(edit, piece.c_str());
        puttingIn = false;
        waitingFrom = until;
        if (waitingFrom < waitingText.size())
            return;
    }
    waitingText.clear();
    waitingFrom = 0;
    waitingPane = nullptr;
}

void putWaitingLinesIn(HWND edit) {
    if (!waitingText.empty())
        putWaitingLinesIn(edit, waitingText.size());
}

// Where the piece that starts at waitingFrom ends: behind its
// kLinesAPiece-th line, or at `until`.
size_t pieceEnd(size_t until) {
    size_t end = waitingFrom;
    for (int k = 0; k < kLinesAPiece && end < until; ++k) {
        size_t lineEnd = waitingText.find(L'\n', end);
        end = lineEnd == std::wstring::npos || lineEnd >= until ? until : lineEnd + 1;
    }
    return end;
}

// The lines that waited for a repaint go in a few at a time, and between
// the pieces the messages the worker sent meanwhile are answered: all of
// them at once take milliseconds, and the worker's next round trip would
// wait behind them for several of its blocks. Whoever reads or changes the
// pane meanwhile finds every line in, as before. Only from the message loop or a worker's line:
// code of the dialog that logs, as the reap does between its two lines, must not have other
// threads' messages served in its midst.
void putWaitingLinesInPieces(HWND edit, bool mayServe) {
    if (!mayServe) {
        putWaitingLinesIn(edit);
        return;
    }
    // Lines that come meanwhile go in too, so that the burst's last line is
    // drawn now; a bound keeps a worker faster than the pane from holding
    // the repaint off.
    const long waiting = std::count(waitingText.begin() + static_cast<std::ptrdiff_t>(waitingFrom),
                                    waitingText.end(), L'\n');
    for (long pieces = 2 * (waiting / kLinesAPiece + 1); pieces > 0; --pieces) {
        const size_t until = waitingText.size();
        if (edit != waitingPane || waitingFrom >= until)
            break;
        putWaitingLinesIn(edit, pieceEnd(until));
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

LRESULT CALLBACK paneProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!puttingIn && edit == waitingPane) {
        if (message == WM_NCDESTROY) {
            waitingText.clear();
            waitingPane = nullptr;
        } else if (message != WM_PAINT && message != WM_NCPAINT && message != WM_ERASEBKGND) {
            putWaitingLinesIn(edit);
        }
    }
    return CallWindowProcW(editProcedure, edit, message, wParam, lParam);
}

void deferRepaint(HWND edit);

void repaintNow(HWND edit, bool mayServe);

void CALLBACK repaintPane(HWND edit, UINT, UINT_PTR, DWORD) {
    repaintNow(edit, true);
}

void repaintNow(HWND edit, bool mayServe) {
    PW_TIMELINE_SPAN("pane repaint");
    if (repainting)
        return;
    KillTimer(edit, kRepaintTimer);
    if (edit != deferredPane)
        return;
    repainting = true;
    putWaitingLinesInPieces(edit, mayServe);
    repainting = false;
    if (edit != deferredPane)
        return;
    deferredPane = nullptr;
    PW_TIMELINE_SPAN("pane draw");
    drawPane(edit, true);
    // The text is drawn again in any case; the frame with the scroll bar only
    // when the bar no longer looks as it did when the drawing went off.
    // Showing the pane again has exposed all of it, frame included: that
    // paint is dropped first.
    ScrollLook now;
    bool frameSame = shownLookKnown && readScrollLook(edit, now) && now == shownLook;
    RedrawWindow(edit, nullptr, nullptr, RDW_VALIDATE | RDW_NOFRAME);
    UINT parts = RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW | (frameSame ? 0 : RDW_FRAME);
    RedrawWindow(edit, nullptr, nullptr, parts);
    // Lines that came while the others went in are the next repaint's.
    if (edit == waitingPane)
        deferRepaint(edit);
}

// The first line of a burst turns the drawing off until the timer fires.
void deferRepaint(HWND edit) {
    if (edit == deferredPane)
        return;
    if (deferredPane)
        repaintNow(deferredPane, false);
    if (!SetTimer(edit, kRepaintTimer, kRepaintMs, repaintPane))
        return;  // without the timer the pane paints every line, as it always could
    shownLookKnown = readScrollLook(edit, shownLook);
    drawPane(edit, false);
    deferredPane = edit;
    deferredSince = GetTickCount();
}

// While lines keep coming the timer may wait behind them, so a line that
// finds the drawing off for a whole period paints the pane itself.
// The worker need not wait for the repaint, its line is in.
void repaintIfDue(HWND edit) {
    if (repainting || edit != deferredPane || GetTickCount() - deferredSince < kRepaintMs)
        return;
    repaintNow(edit, releaseLineSender());
}

}  // namespace

void prepareLogPane(HWND edit) {
    // The edit control's default limit of 30000 characters would silently
    // end the log after a few hundred lines; the drop keeps it below this.
    SendMessageW(edit, EM_SETLIMITTEXT, shellcore::kMaxPaneChars + shellcore::kLogLineBytes, 0);
    // Not SetWindowSubclass: under Wine its dispatch adds about 0.1 ms to
    // every message of the pane.
    WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(paneProcedure)));
    if (previous != paneProcedure)
        editProcedure = previous;
    preparedPane = editProcedure ? edit : nullptr;
}

void putSentLine(const wchar_t* line) {
    servingSentLine = InSendMessage() != FALSE;
    appendLogText(line);
    servingSentLine = false;
}

void appendLogText(const wchar_t* text) {
    HWND edit = logPane.in(mainDialog);
    if (!edit)
        return;
    if (edit != waitingPane)
        putWaitingLinesIn(waitingPane);
    deferRepaint(edit);
    const size_t length = static_cast<size_t>(lstrlenW(text));
    const bool waits = edit == deferredPane && edit == preparedPane &&
                       waitingText.size() - waitingFrom + length <= kMaxWaitingChars;
    if (waits) {
        waitingText.append(text, length);
        waitingPane = edit;
    } else {
        putWaitingLinesIn(edit);
        insertText(edit, text);
    }
    repaintIfDue(edit);
}
