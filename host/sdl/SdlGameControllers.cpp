/*
 * Turns each connected SDL game controller into one joystick reading per poll. Poll starts
 * controller support once, lets go of detached controllers, opens newly attached ones, and then
 * reads them in the order they were opened. Reading the controllers directly makes SDL's
 * controller and joystick events unneeded, so Start switches them off.
 */
#include "host/sdl/SdlGameControllers.h"

#include <algorithm>
#include <initializer_list>

namespace kestrove {

namespace {

std::int16_t Axis(SDL_GameController* controller, SDL_GameControllerAxis axis) {
    // Clamped so that any axis value SDL reports lies within the joystick's range before it is
    // narrowed to 16 bits.
    return static_cast<std::int16_t>(std::clamp<int>(SDL_GameControllerGetAxis(controller, axis), Joystick::kAxisMin, Joystick::kAxisMax));
}

bool Pressed(SDL_GameController* controller, SDL_GameControllerButton button) {
    return SDL_GameControllerGetButton(controller, button) != 0;
}

// The d-pad held one way or the other overrides the stick on its axis.
std::int16_t WithPad(std::int16_t stick, bool negative, bool positive) {
    // With neither direction pressed, or both, the stick's own reading stands; with only left
    // pressed, x becomes kAxisMin.
    if (negative == positive) return stick;
    return static_cast<std::int16_t>(negative ? Joystick::kAxisMin : Joystick::kAxisMax);
}

Joystick Read(SDL_GameController* controller) {
    Joystick stick;
    stick.x = WithPad(Axis(controller, SDL_CONTROLLER_AXIS_LEFTX), Pressed(controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                      Pressed(controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    stick.y = WithPad(Axis(controller, SDL_CONTROLLER_AXIS_LEFTY), Pressed(controller, SDL_CONTROLLER_BUTTON_DPAD_UP),
                      Pressed(controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    // Any one of these six buttons held makes fire true.
    for (const SDL_GameControllerButton button :
         {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
          SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER})
        stick.fire = stick.fire || Pressed(controller, button);
    return stick;
}

}  // namespace

SdlGameControllers::~SdlGameControllers() {
    for (SDL_GameController* controller : open_) SDL_GameControllerClose(controller);
    if (support_ == Support::kStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool SdlGameControllers::Start() {
    if (support_ == Support::kUntried) {
        // Tried once only: a failure is remembered, so later polls return at once without calling
        // SDL again.
        support_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0 ? Support::kStarted : Support::kUnavailable;
        if (support_ == Support::kStarted) {
            // Read at each poll instead: no events of theirs in the queue.
            SDL_GameControllerEventState(SDL_IGNORE);
            SDL_JoystickEventState(SDL_IGNORE);
        }
    }
    return support_ == Support::kStarted;
}

void SdlGameControllers::LetGoOfRemovedControllers() {
    // erase_if keeps the survivors in order, so when the first controller goes, the second moves
    // into slot 0.
    std::erase_if(open_, [](SDL_GameController* controller) {
        if (SDL_GameControllerGetAttached(controller)) return false;
        SDL_GameControllerClose(controller);
        return true;
    });
}

void SdlGameControllers::TakeUpNewControllers() {
    const int devices = SDL_NumJoysticks();
    for (int device = 0; device < devices; ++device) {
        if (!SDL_IsGameController(device)) continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
        // Compared by instance id because device indices can shift as controllers come and go, and
        // a controller that is already open must not be opened twice.
        const bool known = std::any_of(open_.begin(), open_.end(), [id](SDL_GameController* controller) {
            return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) == id;
        });
        if (known) continue;
        if (SDL_GameController* controller = SDL_GameControllerOpen(device)) open_.push_back(controller);
    }
}

void SdlGameControllers::Poll(JoystickState& state) {
    // Reset first, so sticks beyond those connected, and every stick when support is unavailable,
    // keep their default state.
    state = JoystickState{};
    if (!Start()) return;
    // Finds controllers connected and removed, and reads the state of each.
    SDL_GameControllerUpdate();
    LetGoOfRemovedControllers();
    TakeUpNewControllers();
    // Controllers beyond kJoysticks stay open but are not read.
    const std::size_t count = std::min<std::size_t>(open_.size(), JoystickState::kJoysticks);
    for (std::size_t i = 0; i < count; ++i) state.sticks[i] = Read(open_[i]);
}

}  // namespace kestrove
