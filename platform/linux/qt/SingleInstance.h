// One instance per user session, found through a local socket in the user's private runtime folder.
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QSocketNotifier;

namespace mj::platform::qt {

class SingleInstance : public QObject {
public:
    // `folder` is private to the user (ends with '/'); without one every start runs on its own.
    explicit SingleInstance(std::optional<std::string> folder);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when an instance already runs in this session; it has been asked to come forward.
    bool OtherAnswered() const { return other_; }
    // Each later start runs `request` on the GUI thread.
    void OnRequest(std::function<void()> request) { request_ = std::move(request); }

private:
    void Accept();

    std::string path_, lockPath_;
    int listener_ = -1;
    bool other_ = false;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void()> request_;
};

}  // namespace mj::platform::qt
