// The PromptService's default page script: the page's alert and confirm become
// requests for the component's message command.
#pragma once
#include <string_view>

namespace components {

// alert(text) sends the text and returns at once. confirm(text) sends the text with
// an OK/cancel button pair and returns a promise (not a yes/no value) that resolves
// to true only when the answer is "Ok", to false for any other answer, and rejects
// when the request fails or is refused.
std::string_view prompt_script();

}  // namespace components
