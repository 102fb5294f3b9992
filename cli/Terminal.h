#pragma once

enum class StandardStream { Input, Output, Error };

// Whether the stream is attached to an interactive terminal.
bool IsTerminal(StandardStream stream);
