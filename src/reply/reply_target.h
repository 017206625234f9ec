// Where a reply goes: a newsgroup, or a mail recipient.
#pragma once

enum class ReplyTarget { kNews, kMail };
