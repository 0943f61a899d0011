#include <glib-unix.h>
#include <glib.h>

#include "framework/event_loop_sources.hpp"

namespace framework {
namespace {

using Call = std::function<void()>;

// GLib keeps the callback's data alive until a running dispatch has returned, so a
// source may be dropped from inside its own call.
gboolean run_readable(gint, GIOCondition, gpointer data) {
  (*static_cast<Call*>(data))();
  return G_SOURCE_CONTINUE;
}

gboolean run_once(gpointer data) {
  (*static_cast<Call*>(data))();
  return G_SOURCE_REMOVE;
}

void release_call(gpointer data) { delete static_cast<Call*>(data); }

// Attaches `source` to the loop's context and keeps a reference for the owner.
void* attach(GSource* source) {
  g_source_attach(source, nullptr);
  return source;
}

}  // namespace

EventLoopSource& EventLoopSource::operator=(EventLoopSource&& other) noexcept {
  if (this != &other) {
    drop();
    source_ = std::exchange(other.source_, nullptr);
  }
  return *this;
}

void EventLoopSource::drop() {
  if (!source_) return;
  auto* source = static_cast<GSource*>(std::exchange(source_, nullptr));
  g_source_destroy(source);
  g_source_unref(source);
}

EventLoopSource watch_readable(int fd, std::function<void()> on_ready) {
  GSource* source = g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_source_set_callback(source, G_SOURCE_FUNC(run_readable), new Call(std::move(on_ready)), release_call);
  return EventLoopSource(attach(source));
}

EventLoopSource call_after(std::chrono::milliseconds delay, std::function<void()> on_due) {
  GSource* source = g_timeout_source_new(static_cast<guint>(delay.count()));
  g_source_set_callback(source, run_once, new Call(std::move(on_due)), release_call);
  return EventLoopSource(attach(source));
}

}  // namespace framework
