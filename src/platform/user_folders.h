// The user's own folders, as the desktop names them: the XDG user folders of
// "$XDG_CONFIG_HOME/user-dirs.dirs" (read directly, no child process), with
// the usual folders under $HOME where that file is missing or silent.
#pragma once

#include <string>

namespace vnrun {

enum class TUserFolder { Desktop, Documents, Music, Videos, Pictures, DataHome, Home };

// The folder's absolute path (UTF-8, no trailing '/'); empty when $HOME is
// unset and the folder cannot be told otherwise.
std::string UserFolderPath(TUserFolder which);

}  // namespace vnrun
