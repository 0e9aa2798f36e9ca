#include "picture_worker.h"

#include <exception>

namespace tobrel {

TPictureWorker::TPictureWorker(TPaint paint)
    : FPaint(std::move(paint)), FThread([this] { Run(); }) {}

TPictureWorker::~TPictureWorker() {
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
        FJobs.clear();
    }
    FChanged.notify_all();
    FThread.join();
}

std::optional<QByteArray> TPictureWorker::Paint(TMapScene scene, std::chrono::milliseconds wait,
                                                std::string& error) {
    auto job = std::make_shared<TJob>();
    job->Scene = std::move(scene);
    std::unique_lock lock(FMutex);
    FJobs.push_back(job);
    FChanged.notify_all();
    if (!FChanged.wait_for(lock, wait, [&] { return job->Done; })) {
        // The worker still holds the job; what it paints goes nowhere.
        error = "the picture was not drawn within " + std::to_string(wait.count()) + " ms";
        return std::nullopt;
    }
    if (job->Png.isEmpty()) {
        error = job->Error.empty() ? "the picture could not be drawn" : job->Error;
        return std::nullopt;
    }
    return std::move(job->Png);
}

void TPictureWorker::Run() {
    std::unique_lock lock(FMutex);
    for (;;) {
        FChanged.wait(lock, [&] { return FStopping || !FJobs.empty(); });
        if (FStopping)
            return;
        const std::shared_ptr<TJob> job = FJobs.front();
        FJobs.pop_front();
        lock.unlock();
        QByteArray png;
        std::string error;
        try {
            png = FPaint(job->Scene);
        } catch (const std::exception& e) {
            error = std::string("the picture could not be drawn: ") + e.what();
        }
        lock.lock();
        job->Png = std::move(png);
        job->Error = std::move(error);
        job->Done = true;
        FChanged.notify_all();
    }
}

} // namespace tobrel
