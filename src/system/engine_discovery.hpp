#pragma once
// Runtime discovery off the user-interface thread. A probe of a hanging
// program costs up to its time limit per candidate folder, so the search runs
// on a thread of its own and reports its result through the event loop; the
// window stays responsive and says that discovery is under way meanwhile.
#include <QObject>
#include <functional>
#include <memory>

#include "system/engine.hpp"

namespace mapstead {

class EngineDiscovery : public QObject {
    Q_OBJECT
public:
    using Search = std::function<Engine()>;

    explicit EngineDiscovery(QObject* parent = nullptr);
    // A search still under way finishes on its own (each probe is bounded by
    // its time limit); its result is dropped.
    ~EngineDiscovery() override;

    // Runs `search` on a thread of its own. A search started while another is
    // under way supersedes it: only the newest result is reported.
    void start(Search search);

    // True from start() until the newest search has been reported.
    bool busy() const { return busy_; }

signals:
    // On the thread of this object, once per newest search.
    void found(const mapstead::Engine& engine);

private:
    struct Shared;
    void deliver(unsigned long long generation, const Engine& engine);

    std::shared_ptr<Shared> shared_;
    unsigned long long generation_ = 0;
    bool busy_ = false;
};

}  // namespace mapstead
