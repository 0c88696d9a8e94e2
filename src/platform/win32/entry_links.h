// Links in the way of a change. A symbolic link, a junction or another reparse point, and an entry that the system
// resolves to another place without showing it as a link (wine shows a link to a file as that file), is never
// opened, replaced, moved or deleted through: where the system can act on the link itself, only the link is
// removed; elsewhere the change is refused.
#pragma once

#include "platform/system_name.h"

// True when an entry of that name exists and is a link, or opens as something that is not where its name places
// it.
bool LeadsElsewhere(const SystemName& name);
// Removes the link itself (a file link as a file, a folder link as a folder) when the system opens the link rather
// than what it points at; false, with nothing changed, otherwise.
bool RemoveLinkItself(const SystemName& name);
