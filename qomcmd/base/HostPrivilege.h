// The host's privilege level, asked of the library where a rule depends on it.
#pragma once

// The host privilege the library reports now.
int hostPrivilege();
// Privilege 3 and 4 (field engineer and factory) open the privileged rows, values and listings.
bool isPrivilegedHost(int privilege);
