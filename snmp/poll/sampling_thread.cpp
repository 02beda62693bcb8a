/*
 * Starts a callable on a pthread with a chosen stack size and joins it once. The constructor sets
 * up the attributes, creates the thread and only then marks it joinable; join clears that mark, so
 * the destructor can call it again harmlessly.
 */
#include "snmp/poll/sampling_thread.h"

#include <system_error>

namespace qiraoid {

namespace {

// Owns a pthread attribute object for the span of one pthread_create.
class StackAttributes {
 public:
  explicit StackAttributes(std::size_t stack_bytes) {
    Check(pthread_attr_init(&attributes_), "pthread_attr_init");
    const int error = pthread_attr_setstacksize(&attributes_, stack_bytes);
    // A constructor that throws never gets its destructor run, so the initialised attributes are
    // released by hand here.
    if (error != 0) {
      pthread_attr_destroy(&attributes_);
      Check(error, "pthread_attr_setstacksize");
    }
  }
  ~StackAttributes() { pthread_attr_destroy(&attributes_); }
  StackAttributes(const StackAttributes&) = delete;
  StackAttributes& operator=(const StackAttributes&) = delete;

  const pthread_attr_t* get() const { return &attributes_; }

  static void Check(int error, const char* what) {
    if (error != 0) throw std::system_error(error, std::generic_category(), what);
  }

 private:
  pthread_attr_t attributes_;
};

}  // namespace

SamplingThread::SamplingThread(std::function<void()> body, std::size_t stack_bytes)
    : body_(std::make_unique<std::function<void()>>(std::move(body))) {
  const StackAttributes attributes(stack_bytes);
  // The thread gets the heap object's address, not that of a member. pthread_create returns its
  // error rather than setting errno, so Check takes the result directly.
  StackAttributes::Check(pthread_create(&thread_, attributes.get(), &SamplingThread::Run, body_.get()),
                         "pthread_create");
  joinable_ = true;
}

SamplingThread::~SamplingThread() { join(); }

void SamplingThread::join() {
  if (!joinable_) return;
  pthread_join(thread_, nullptr);
  joinable_ = false;
}

void* SamplingThread::Run(void* body) noexcept {
  (*static_cast<std::function<void()>*>(body))();
  return nullptr;
}

}  // namespace qiraoid
