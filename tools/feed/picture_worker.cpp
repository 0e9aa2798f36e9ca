#include "picture_worker.h"

#include <algorithm>
#include <exception>

namespace tobrel {

namespace {
// How often a waiting report looks whether the program is ending.
constexpr std::chrono::milliseconds StopCheckEvery{10};
} // namespace

TPictureWorker::TPictureWorker(TPaint paint, TStopping stopping)
    : FPaint(std::move(paint)), FStopping(std::move(stopping)), FThread([this] { Run(); }) {}

TPictureWorker::~TPictureWorker() {
    {
        std::lock_guard lock(FMutex);
        FEnding = true;
        FJobs.clear();
    }
    FChanged.notify_all();
    if (FThread.joinable())
        FThread.join();
}

bool TPictureWorker::Stop(std::chrono::milliseconds wait) {
    std::unique_lock lock(FMutex);
    FEnding = true;
    FJobs.clear();
    FChanged.notify_all();
    if (!FChanged.wait_for(lock, wait, [&] { return FEnded; }))
        return false;
    lock.unlock();
    if (FThread.joinable())
        FThread.join();
    return true;
}

void TPictureWorker::Abandon(const std::shared_ptr<TJob>& job) {
    job->ForNobody = true;
    FJobs.erase(std::remove(FJobs.begin(), FJobs.end(), job), FJobs.end());
}

std::optional<QByteArray> TPictureWorker::Paint(TMapScene scene, std::chrono::milliseconds wait,
                                                std::string& error) {
    std::unique_lock lock(FMutex);
    if (FPainting && FPainting->ForNobody) {
        error = "the painter is still busy with a picture nobody waits for";
        return std::nullopt;
    }
    auto job = std::make_shared<TJob>();
    job->Scene = std::move(scene);
    FJobs.push_back(job);
    FChanged.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!job->Done) {
        if (FStopping && FStopping()) {
            Abandon(job);
            error = "the feed is ending";
            return std::nullopt;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            Abandon(job);
            error = "the picture was not drawn within " + std::to_string(wait.count()) + " ms";
            return std::nullopt;
        }
        FChanged.wait_until(lock, std::min(deadline, now + StopCheckEvery));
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
        FChanged.wait(lock, [&] { return FEnding || !FJobs.empty(); });
        if (FEnding)
            break;
        const std::shared_ptr<TJob> job = FJobs.front();
        FJobs.pop_front();
        FPainting = job;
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
        FPainting.reset();
        FChanged.notify_all();
    }
    FEnded = true;
    FChanged.notify_all();
}

} // namespace tobrel
