/*
 * Completes the update's save path with the last piece of the update URL, unless the path's last
 * piece already holds a dot and so names a file.
 */
#include "update/SavePath.h"

#include "platform/Paths.h"
#include "state/AppState.h"
#include "state/Text.h"

namespace mj {
namespace {

std::string LastPiece(const std::vector<std::string>& pieces) {
    // An empty list of pieces ends the program with a fatal error.
    if (pieces.empty()) Sys().process.FatalError("数组成员引用下标必须大于等于1");
    return pieces.back();
}

}  // namespace

void DeriveSavePath() {
    AppState& a = App();
    const std::string savePath = a.SavePath.value_or("");
    const std::string last = LastPiece(SplitText(savePath, platform::kPathSeparator));
    if (FindText(last, ".") != -1) return;  // the path names a file already
    const std::string fileName = LastPiece(SplitText(a.UpdateUrl.value_or(""), '/'));
    a.SavePath = savePath + fileName;
}

}  // namespace mj
