// Message prompts as non-modal GTK message dialogs: the answer arrives through the
// dialog's "response" signal, so the event loop keeps running while the user decides.
#include <gtk/gtk.h>

#include "framework/message_prompt.hpp"

namespace framework {

namespace {

GtkMessageType message_type(MessageLevel level) {
  switch (level) {
    case MessageLevel::warning:
      return GTK_MESSAGE_WARNING;
    case MessageLevel::error:
      return GTK_MESSAGE_ERROR;
    case MessageLevel::information:
      break;
  }
  return GTK_MESSAGE_INFO;
}

PromptAnswer answer_for(gint response) {
  switch (response) {
    case GTK_RESPONSE_OK:
    case GTK_RESPONSE_YES:
    case GTK_RESPONSE_ACCEPT:
      return PromptAnswer::accepted;
    case GTK_RESPONSE_CANCEL:
    case GTK_RESPONSE_NO:
    case GTK_RESPONSE_REJECT:
      return PromptAnswer::declined;
    case GTK_RESPONSE_DELETE_EVENT:
    case GTK_RESPONSE_CLOSE:
      return PromptAnswer::dismissed;
    default:
      return PromptAnswer::other;
  }
}

// Owned by the "response" handler's closure: freed when the dialog is destroyed,
// whether or not an answer came.
struct PendingAnswer {
  PromptAnswerCallback on_answer;
};

void free_pending_answer(gpointer data, GClosure*) { delete static_cast<PendingAnswer*>(data); }

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  // Taken out first: the answer is given once, even if the dialog answers again
  // while it is being destroyed.
  PromptAnswerCallback on_answer = std::move(pending->on_answer);
  pending->on_answer = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (on_answer) on_answer(answer_for(response));
}

}  // namespace

void show_message_prompt(MessagePrompt prompt, PromptAnswerCallback on_answer) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), message_type(prompt.level), GTK_BUTTONS_NONE,
                                             "%s", prompt.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), prompt.title.c_str());
  // Assistive technology announces the prompt by its title, not by its level's name.
  atk_object_set_name(gtk_widget_get_accessible(dialog), prompt.title.c_str());
  // With no owner window to sit over, it goes to the middle of the screen.
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_add_button(GTK_DIALOG(dialog), prompt.accept_label.c_str(), GTK_RESPONSE_OK);
  GtkWidget* decline = nullptr;
  if (prompt.decline_label)
    decline = gtk_dialog_add_button(GTK_DIALOG(dialog), prompt.decline_label->c_str(), GTK_RESPONSE_CANCEL);
  // The prompt may appear while the user types elsewhere: an Enter meant for another
  // window must never accept, so the decline button is the default and has the focus.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), decline != nullptr ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);

  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), new PendingAnswer{std::move(on_answer)},
                        free_pending_answer, GConnectFlags(0));
  gtk_widget_show_all(dialog);
  if (decline != nullptr) gtk_widget_grab_focus(decline);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace framework
