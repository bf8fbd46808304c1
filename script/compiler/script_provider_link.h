// Lends the compiler to the runtime: batches of scripts, the types of script and native
// classes (script/runtime/script_provider_link.h). Called once
// at start-up, and by tests that compile.
#pragma once

void installCompilerScriptProvider();
