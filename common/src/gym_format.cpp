/*
 * Walks a GYM log's commands one by one, counting frames by the wait commands and sorting writes
 * into PSG, DAC and FM kinds. It also finds where the commands begin behind the header.
 */
#include "kyr/gym_format.hpp"

namespace kyr {

bool GymWalk::next(GymCommand& command) {
    // Once a stop other than endOfData is recorded, every later call returns false without moving,
    // so a walk cannot resume past a bad command.
    if (position_ >= gym_.size() || stop_ != GymWalkStop::endOfData) return false;
    const std::uint8_t code = gym_[position_];
    const std::size_t length = gymCommandLength(code);
    if (length == 0) {
        stop_ = GymWalkStop::unknownCommand;
        return false;
    }
    // The length counts the code byte. A command cut off by the end of the data stops the walk
    // without advancing the position.
    if (gym_.size() - position_ < length) {
        stop_ = GymWalkStop::cutShort;
        return false;
    }
    command = GymCommand{};
    command.position = position_;
    // Frame is the number of waits before this command, so a wait carries the frame it ends.
    command.frame = frames_;
    if (code == GYM_WAIT) {
        command.kind = GymCommandKind::wait;
        ++frames_;
    } else if (code == GYM_PSG_WRITE) {
        command.kind = GymCommandKind::psgWrite;
        command.value = gym_[position_ + 1];
    } else {
        command.port = code == GYM_PORT0_WRITE ? 0 : 1;
        command.reg = gym_[position_ + 1];
        command.value = gym_[position_ + 2];
        command.kind = command.port == 0 && command.reg == YM2612_DAC_DATA ? GymCommandKind::dacWrite
                                                                           : GymCommandKind::fmWrite;
    }
    position_ += length;
    return true;
}

std::size_t gymCommandStart(std::span<const std::uint8_t> gym) {
    // When nothing lies past the header, the result is the size: there is nothing to walk.
    if (gym.size() <= GYM_COMMAND_OFFSET) return gym.size();
    std::size_t start = GYM_COMMAND_OFFSET;
    while (start + 1 < gym.size() && gym[start] == GYM_WAIT && gym[start + 1] == GYM_WAIT) ++start;
    return start;
}

}  // namespace kyr
