// Everything shown to the caller and every key read from the caller, with the
// abort keys, the time limit, the idle limit and the carrier checks.
#pragma once

#include <cstdint>
#include <string_view>

/// One character, unchanged, to the line and the local screen.
int PutChar(int c);
/// A text with the abort and time checks and the special-character translations.
int PutText(std::string_view text);
/// Waits for one key from the line or the local keyboard.
uint16_t GetKey();
/// The key that is waiting, without waiting: 0 (local) or FFFFh (remote) when none.
uint16_t PollKey();
/// One step of the progress spinner.
void ShowSpinner();
/// While on, texts and characters that end no line are held like spinner
/// steps (to the next line end, a full block or a short time), so that a
/// table drawn piece by piece goes out a line per write; what is sent and
/// its order do not change. Off sends what is held.
void HoldOutputToLineEnds(bool hold);
/// Blanks the local screen and homes its cursor.
void ClearLocalScreen();
/// Moves the local cursor.
void SetLocalCursor(int row, int column);

/// Drops DTR so that the modem hangs up, on purpose: from then on a line
/// without carrier is the expected end, not a lost caller. Texts still reach
/// the local screen, and the line while its carrier lasts.
void HangUpOnPurpose();

/// Sends what output is still held (spinner steps) to the line, when the
/// carrier is there, and to the screen; for the run's fatal ending.
void SendCallerOutput();
