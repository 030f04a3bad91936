// Shell services on a Linux desktop: xdg-open, the XDG folders, POSIX files.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/Shell.h"

namespace mj::platform::shell {

// Without a session bus of its own (no address given, none at $XDG_RUNTIME_DIR/bus), the D-Bus library would
// start one that outlives the program: the program is told there is none. Call before the toolkit starts;
// the programs it starts later see the environment as it was.
void NoSessionBusOfOurOwn();

class XdgShell : public Shell {
public:
    MJ_SHELL_OVERRIDES
};

// The command that opens HTML documents: the desktop entry's Exec line cut at its first field code and split
// by the desktop-entry quoting rules. Empty when it cannot be read.
std::vector<std::string> HtmlOpenCommand();
std::vector<std::string> SplitExecLine(const std::string& exec);

// parent/name as a folder only `owner` may enter: made 0700 when missing; an existing one must be a real folder
// (not a link) of that owner's, and is narrowed to 0700 when it is looser. Ends in "/"; nullopt when refused.
std::optional<std::string> PrivateFolder(const std::string& parent, const std::string& name, uid_t owner);
// A private folder of the owner's in parent whose name starts with prefix: one an earlier start made, else a new
// one (mkdtemp). For when the plain name is taken by another account: the next start finds the same folder.
std::optional<std::string> PrivateFolderBeside(const std::string& parent, const std::string& prefix, uid_t owner);

}  // namespace mj::platform::shell
