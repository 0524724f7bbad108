// The event pump, and where a handler may start.
//
// The event pump is what the request routine runs before every read of an answer, so that the
// window stays alive while a request waits. The application sets it once (to its
// ProcessEvents); until then, and in tests that set none, running it does nothing. It runs
// outside the internet layer, between reads: a handler it starts may make requests of its own,
// which complete before the waiting request reads on.
//
// The input rule of every pump of the program, in one place:
//   - The main loop, a message box's own loop, and the request routine's event pump (before each
//     read of HttpRequest): every event is delivered and a press starts its handler. The event
//     pump is the opening the request routine gives on purpose: between two reads the request
//     holds nothing a nested handler could disturb, and a nested request is independent of it.
//   - The display's pump (activity.h: between slices of every wait of the internet layer, about
//     every 30 ms: all of FetchPage and DownloadToFile, and HttpRequest while it sends or waits
//     for the next piece): painting, the window system, timers and posted events run, but no
//     handler starts. A page fetch and a download let no events through of their own accord, and
//     a wait is in the middle of a transfer, so a handler run there would run inside it. The
//     reader's input waits in the queue until the progress window shows; from then on input
//     meant for MainWindow is dropped, as behind a modal window, while the progress window (and
//     a box of a handler beneath) takes its own. Whatever else would start a handler meanwhile
//     (a screen reader's press, a posted click or command, a timer, a queued signal) is refused
//     where handlers start (HandlersMayStart, shell/main_window.h's StartHandler) and dropped,
//     as a disabled window drops a click: it is not kept for after the wait.
// So during HttpRequest the event pump governs before each read, and the display's pump
// governs for as long as the request waits for the network.
#pragma once

namespace pagewick {

using EventPump = void (*)();

// nullptr removes the pump.
void SetEventPump(EventPump pump);

// Runs the pump once, if one is set. While it runs, handlers may start whatever waits lie
// beneath it; a wait that a handler begins inside it holds them again until it ends.
void RunEventPump();

// False while a wait of the internet layer is under way outside the event pump.
bool HandlersMayStart();

// For as long as it lives, a wait of the internet layer is under way: handlers may not start
// (outside the event pump). Holds nest. FetchPage, DownloadToFile and HttpRequest hold one.
class HandlerHold {
 public:
  HandlerHold();
  ~HandlerHold();
  HandlerHold(const HandlerHold&) = delete;
  HandlerHold& operator=(const HandlerHold&) = delete;
};

}  // namespace pagewick
