#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QByteArray>

#include "feed/map_scene.h"

namespace tobrel {

// Paints pictures on a thread of its own, so that a report never waits longer
// for its picture than the caller allows: a picture not ready in time is
// thrown away when it is done, and the report goes out without it.
class TPictureWorker {
  public:
    // The PNG bytes of a scene; empty when it cannot be drawn.
    using TPaint = std::function<QByteArray(const TMapScene&)>;

    explicit TPictureWorker(TPaint paint);
    // Lets the picture under way finish, then ends the thread.
    ~TPictureWorker();
    TPictureWorker(const TPictureWorker&) = delete;
    TPictureWorker& operator=(const TPictureWorker&) = delete;

    // The picture, when the worker has painted it within wait; otherwise
    // nothing, with the reason in error. Pictures are painted in the order
    // asked for, one at a time.
    std::optional<QByteArray> Paint(TMapScene scene, std::chrono::milliseconds wait,
                                    std::string& error);

  private:
    struct TJob {
        TMapScene Scene;
        bool Done = false;
        QByteArray Png;
        std::string Error;
    };

    void Run();

    TPaint FPaint;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::shared_ptr<TJob>> FJobs;
    bool FStopping = false;
    std::thread FThread;
};

} // namespace tobrel
