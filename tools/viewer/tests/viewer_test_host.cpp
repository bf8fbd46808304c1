// The viewer with keys pressed as SDL key events once QUILL_TEST_FRAMES frames (5 by default) have
// ended: the letters of QUILL_TEST_KEYS, then Escape. Test code only.
#include "engine/app/application.h"
#include "tools/viewer/viewer_run.h"

#include <SDL.h>

#include <cstdlib>

namespace {

// SDL_PushEvent copies the event into its queue, so the same local can be reused for the release.
// A text of 0, as Escape passes, sends no SDL_TEXTINPUT between press and release.
void pushKey(SDL_Scancode scancode, SDL_Keycode symbol, char text) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.scancode = scancode;
    key.key.keysym.sym = symbol;
    SDL_PushEvent(&key);
    if (text) {
        SDL_Event typed{};
        typed.type = SDL_TEXTINPUT;
        typed.text.text[0] = text;
        SDL_PushEvent(&typed);
    }
    key.type = SDL_KEYUP;
    key.key.state = SDL_RELEASED;
    SDL_PushEvent(&key);
}

class KeyInjector final : public ePostTickCallback {
public:
    void onPostTick() override {
        const char* frames = std::getenv("QUILL_TEST_FRAMES");
        // Equality makes this fire once: with 5, calls 1 to 4 return and the fifth pushes the
        // keys. A setting that atoi reads as 0 never matches, as the count starts at 1.
        if (++_ended != (frames ? std::atoi(frames) : 5))
            return;
        if (const char* keys = std::getenv("QUILL_TEST_KEYS"))
            for (const char* key = keys; *key; ++key)
                if (*key >= 'a' && *key <= 'z')
                    pushKey(SDL_Scancode(SDL_SCANCODE_A + (*key - 'a')), SDL_Keycode(*key), *key);
        pushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0);
    }

private:
    int _ended = 0;
};

} // namespace

int main(int argc, char** argv) {
    return runViewer(argc, argv, [](eApplication& application) {
        // Static, because the application is handed a pointer that must stay valid after this
        // lambda returns.
        static KeyInjector injector;
        application.addPostTickCallback(&injector);
    });
}
