/*
 * Joins user directory, user id and file name; either part empty gives an empty path.
 */
#include "base/reply_receipts.h"

#include "base/door_session.h"

std::string ReceiptsPath() {
  if (Session.UserDir.view().empty() || Session.UserId.view().empty()) return {};
  return std::string(Session.UserDir.view()) + "\\" + std::string(Session.UserId.view()) + "\\TESSARY.RCT";
}
