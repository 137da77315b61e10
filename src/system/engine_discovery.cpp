#include "system/engine_discovery.hpp"

#include <QMetaObject>
#include <mutex>
#include <thread>

namespace mapstead {

// What a search thread shares with the object that started it: the object
// may be gone by the time the search ends.
struct EngineDiscovery::Shared {
    std::mutex mutex;
    EngineDiscovery* owner = nullptr;
};

EngineDiscovery::EngineDiscovery(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
}

EngineDiscovery::~EngineDiscovery() {
    const std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
}

void EngineDiscovery::start(Search search) {
    const unsigned long long generation = ++generation_;
    busy_ = true;
    // Detached: a window that closes does not wait for a probe's time limit.
    std::thread([shared = shared_, search = std::move(search), generation] {
        const Engine engine = search();
        const std::lock_guard lock(shared->mutex);
        if (EngineDiscovery* owner = shared->owner) {
            // Queued to the owner's thread; dropped by Qt if the owner is
            // deleted before it runs.
            QMetaObject::invokeMethod(
                owner, [owner, generation, engine] { owner->deliver(generation, engine); },
                Qt::QueuedConnection);
        }
    }).detach();
}

void EngineDiscovery::deliver(unsigned long long generation, const Engine& engine) {
    if (generation != generation_) return;  // a newer search is under way
    busy_ = false;
    emit found(engine);
}

}  // namespace mapstead
