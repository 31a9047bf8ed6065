#include "rcode/RCodeInterpreter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

#include "rcode/RCodeWords.h"

namespace {

// What a call frame takes of the stack besides its arguments and locals (where to go back,
// the context, the scope).
constexpr std::size_t FRAME_ENTRIES = 4;
// An action plays for 10 minutes at most, whatever the host says.
constexpr int MAX_ACTION_MS = 10 * 60 * 1000;

// 32-bit results as the robot computes them: wrapped, never undefined.
std::int32_t Wrapped(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

bool Compare(std::int32_t a, RCodeCompare compare, std::int32_t b) {
    switch (compare) {
        case RCodeCompare::Eq:
            return a == b;
        case RCodeCompare::Ne:
            return a != b;
        case RCodeCompare::Lt:
            return a < b;
        case RCodeCompare::Le:
            return a <= b;
        case RCodeCompare::Gt:
            return a > b;
        case RCodeCompare::Ge:
            return a >= b;
        case RCodeCompare::BitAnd:
            return (a & b) != 0;
        case RCodeCompare::BitOr:
            return (a | b) != 0;
        case RCodeCompare::BitXor:
            return (a ^ b) != 0;
        case RCodeCompare::And:
            return a != 0 && b != 0;
        case RCodeCompare::Or:
            return a != 0 || b != 0;
    }
    return false;
}

// a op b; nothing for a division by zero.
std::optional<std::int32_t> Arithmetic(RCodeArith arith, std::int64_t a, std::int64_t b) {
    switch (arith) {
        case RCodeArith::Add:
            return Wrapped(a + b);
        case RCodeArith::Sub:
            return Wrapped(a - b);
        case RCodeArith::Mul:
            return Wrapped(a * b);
        case RCodeArith::Div:
            return b == 0 ? std::nullopt : std::optional<std::int32_t>(Wrapped(a / b));
        case RCodeArith::Mod:
            return b == 0 ? std::nullopt : std::optional<std::int32_t>(Wrapped(a % b));
        case RCodeArith::And:
            return Wrapped(a & b);
        case RCodeArith::Ior:
            return Wrapped(a | b);
        case RCodeArith::Xor:
            return Wrapped(a ^ b);
        case RCodeArith::Land:
            return a != 0 && b != 0 ? 1 : 0;
        case RCodeArith::Lior:
            return a != 0 || b != 0 ? 1 : 0;
        case RCodeArith::Eq:
            return a == b ? 1 : 0;
        case RCodeArith::Ne:
            return a != b ? 1 : 0;
        case RCodeArith::Lt:
            return a < b ? 1 : 0;
        case RCodeArith::Le:
            return a <= b ? 1 : 0;
        case RCodeArith::Gt:
            return a > b ? 1 : 0;
        case RCodeArith::Ge:
            return a >= b ? 1 : 0;
        case RCodeArith::Not:
            return Wrapped(~b);
        case RCodeArith::LNot:
            return b == 0 ? 1 : 0;
    }
    return 0;
}

// PRINT's format with %d and %x (flags and a width of up to two digits); "%%" is "%".
std::string Format(std::string_view format, const std::vector<std::int32_t>& values) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::string spec = "%";
        while (j < format.size() &&
               (format[j] == '-' || format[j] == '0' || format[j] == '+' || format[j] == ' ')) {
            spec += format[j++];
        }
        int digits = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && digits < 2) {
            spec += format[j++];
            ++digits;
        }
        if (j >= format.size() || (format[j] != 'd' && format[j] != 'x' && format[j] != 'X') ||
            next >= values.size()) {
            out += '%';  // not a conversion: as written
            continue;
        }
        const std::int32_t value = values[next++];
        char text[128];  // a width of 99 at most
        if (format[j] == 'd') {
            std::snprintf(text, sizeof text, (spec + "d").c_str(), value);
        } else {
            std::snprintf(text, sizeof text, (spec + format[j]).c_str(),
                          static_cast<std::uint32_t>(value));
        }
        out += text;
        i = j;
    }
    return out;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

CRCodeInterpreter::CRCodeInterpreter(IRCodeHost& host, RCodeModel model)
    : host_(host), model_(model), program_(model) {
    Reseed(1);
}

std::string CRCodeInterpreter::Load(std::string_view text) {
    Stop();
    const std::string problem = program_.Load(text);
    if (!problem.empty()) {
        host_.Print(problem);
    }
    return problem;
}

std::string CRCodeInterpreter::Run(std::int64_t nowMs) {
    Stop();
    if (program_.empty()) {
        return "there is no program to run";
    }
    const std::int32_t battery = body_.Value(RCodeSystem::Batt_Rest);
    if (battery < MIN_BATTERY) {
        return "the battery holds " + std::to_string(battery) + " %; a program runs from " +
               std::to_string(MIN_BATTERY) + " %";
    }
    globals_.clear();
    next_ = 0;
    nowMs_ = nowMs;
    if (!bootMs_) {
        bootMs_ = nowMs;
    }
    wakeAt_ = nowMs;
    context_ = 0;
    caseMatched_ = false;
    csetDone_ = false;
    running_ = true;
    return {};
}

void CRCodeInterpreter::Stop() {
    running_ = false;
    frames_.clear();
    values_.clear();
    frameEntries_ = 0;
    oncalls_.clear();
    interrupts_ = 0;
    waitingForAction_ = false;
    waitingForSync_ = false;
}

void CRCodeInterpreter::Sync() {
    if (waitingForSync_) {
        waitingForSync_ = false;
        host_.Tell("SYNC received: the program goes on");
    }
}

void CRCodeInterpreter::Connected(int aiboId) {
    aiboId_ = aiboId & 0xFF;
    body_.Store(RCodeSystem::AiboId, aiboId_);
}

std::string CRCodeInterpreter::Set(const std::string& name, std::int32_t value) {
    RCodeSystem which;
    const RCodeSystemInfo* info = CRCodeBody::Find(name, which);
    if (info == nullptr) {
        if (!globals_.contains(name) && globals_.size() >= CRCodeProgram::MAX_NAMES) {
            return "the robot's dictionary is full";
        }
        globals_[name] = value;
        return {};
    }
    if (info->access == RCodeAccess::Robot) {
        return name + " is kept by the robot itself";
    }
    if (value < info->low || value > info->high) {
        return name + " takes " + std::to_string(info->low) + " to " + std::to_string(info->high);
    }
    StoreSystem(which, value);
    return {};
}

std::optional<std::int32_t> CRCodeInterpreter::Get(const std::string& name) const {
    RCodeSystem which;
    if (CRCodeBody::Find(name, which) != nullptr) {
        return SystemValue(which);
    }
    const auto found = globals_.find(name);
    return found == globals_.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
}

std::string CRCodeInterpreter::ExecuteLine(std::string_view line, std::int64_t nowMs) {
    RCodeStatement statement;
    if (std::string problem = program_.ParseConsoleLine(line, statement); !problem.empty()) {
        return "ERROR: " + problem;
    }
    nowMs_ = nowMs;
    if (statement.op == RCodeOp::Set) {
        inConsole_ = true;
        const std::int32_t value = Value(statement.values[0]);
        inConsole_ = false;
        const std::string problem = Set(statement.variable, value);
        return problem.empty() ? problem : "ERROR: " + problem;
    }
    inConsole_ = true;
    consoleError_.clear();
    const int next = next_;
    Execute(statement, nowMs);
    next_ = next;
    inConsole_ = false;
    return std::exchange(consoleError_, {});
}

std::int32_t CRCodeInterpreter::SystemValue(RCodeSystem which) const {
    switch (which) {
        case RCodeSystem::Context:
            return context_;
        case RCodeSystem::Seed:
            return seed_;
        case RCodeSystem::Wait: {
            std::int32_t pending = 0;
            for (const Queued& action : actions_) {
                pending += action.endsAt > nowMs_ ? 1 : 0;
            }
            return pending;
        }
        case RCodeSystem::Clock:
            return static_cast<std::int32_t>(((nowMs_ - bootMs_.value_or(nowMs_)) / TICK_MS) &
                                             0x7FFFFFFF);
        case RCodeSystem::Year:
        case RCodeSystem::Month:
        case RCodeSystem::Day:
        case RCodeSystem::Hour:
        case RCodeSystem::Min:
        case RCodeSystem::Sec:
        case RCodeSystem::Dow: {
            const std::time_t now =
                std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
            std::tm local{};
            localtime_r(&now, &local);
            switch (which) {
                case RCodeSystem::Year:
                    return local.tm_year + 1900;
                case RCodeSystem::Month:
                    return local.tm_mon + 1;
                case RCodeSystem::Day:
                    return local.tm_mday;
                case RCodeSystem::Hour:
                    return local.tm_hour;
                case RCodeSystem::Min:
                    return local.tm_min;
                case RCodeSystem::Sec:
                    return local.tm_sec & ~1;  // the robot's clock counts 2 s steps
                default:
                    return local.tm_wday;
            }
        }
        default:
            return body_.Value(which);
    }
}

std::int32_t CRCodeInterpreter::ReadVariable(const std::string& name) {
    if (!inConsole_ && !frames_.empty()) {
        const auto local = frames_.back().locals.find(name);
        if (local != frames_.back().locals.end()) {
            return local->second;
        }
    }
    if (inConsole_) {
        const auto global = globals_.find(name);
        return global == globals_.end() ? 0 : global->second;
    }
    return globals_[name];  // an undeclared name becomes a global
}

std::int32_t CRCodeInterpreter::Value(const RCodeOperand& operand) {
    switch (operand.kind) {
        case RCodeOperand::Kind::Constant:
            return operand.value;
        case RCodeOperand::Kind::System:
            return SystemValue(operand.system);
        case RCodeOperand::Kind::Variable:
            break;
    }
    return ReadVariable(operand.name);
}

bool CRCodeInterpreter::Write(const RCodeStatement& statement, const std::string& name,
                              RCodeSystem system, std::int32_t value, bool plain) {
    if (system == RCodeSystem::Count) {
        if (!inConsole_ && !frames_.empty()) {
            const auto local = frames_.back().locals.find(name);
            if (local != frames_.back().locals.end()) {
                local->second = value;
                return true;
            }
        }
        return WriteGlobal(statement, name, value);
    }
    const RCodeSystemInfo& info = CRCodeBody::About(system);
    const std::string where =
        statement.line > 0 ? "line " + std::to_string(statement.line) + ": " : std::string();
    if (info.access == RCodeAccess::Robot || info.access == RCodeAccess::Reading) {
        host_.Tell(where + name + " is the robot's own reading; " + statement.words[0] +
                   " leaves it as it is");
        return true;
    }
    if (plain && info.access == RCodeAccess::Latched) {
        host_.Tell(where + "LET leaves the sensor flag " + name + " as it is (SET lowers it)");
        return true;
    }
    StoreSystem(system, value);
    return true;
}

void CRCodeInterpreter::StoreSystem(RCodeSystem which, std::int32_t value) {
    if (which == RCodeSystem::Context) {
        context_ = value;
    } else if (which == RCodeSystem::Seed) {
        Reseed(value);
    } else {
        body_.Store(which, value);
    }
}

bool CRCodeInterpreter::WriteGlobal(const RCodeStatement& statement, const std::string& name,
                                    std::int32_t value) {
    if (!globals_.contains(name) && globals_.size() >= CRCodeProgram::MAX_NAMES) {
        return Fail(statement, "the robot's dictionary is full");
    }
    globals_[name] = value;
    return true;
}

bool CRCodeInterpreter::Holds(const std::vector<RCodeTerm>& condition) {
    bool holds = false;
    for (std::size_t i = 0; i < condition.size(); ++i) {
        const RCodeTerm& term = condition[i];
        const bool value = Compare(Value(term.left), term.compare, Value(term.right));
        holds = i == 0 ? value : term.orWithBefore ? holds || value : holds && value;
    }
    return holds;
}

void CRCodeInterpreter::Reseed(std::int32_t seed) {
    seed_ = seed;
    random_.seed(static_cast<std::uint32_t>(seed));
}

std::int32_t CRCodeInterpreter::Random(std::int32_t from, std::int32_t to) {
    if (from > to) {
        std::swap(from, to);
    }
    const std::uint64_t range =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(to) - from) + 1;
    return Wrapped(from + static_cast<std::int64_t>(random_() % range));
}

bool CRCodeInterpreter::Fail(const RCodeStatement& statement, const std::string& text) {
    if (inConsole_) {
        consoleError_ = "ERROR: " + text;
        return false;
    }
    host_.Print("ERROR: line " + std::to_string(statement.line) + ": " + text);
    Stop();
    return false;
}

bool CRCodeInterpreter::StackRoom(const RCodeStatement& statement, std::size_t more) {
    if (values_.size() + frameEntries_ + more > MAX_STACK) {
        return Fail(statement,
                    "stack overflow: the robot's stack holds " + std::to_string(MAX_STACK) +
                        " entries (a recursion without end, or GO out of a subroutine?)");
    }
    return true;
}

bool CRCodeInterpreter::Push(const RCodeStatement& statement, std::int32_t value) {
    if (!StackRoom(statement, 1)) {
        return false;
    }
    values_.push_back(value);
    return true;
}

bool CRCodeInterpreter::PopValue(const RCodeStatement& statement, std::int32_t& value) {
    if (values_.size() <= ScopeBase()) {
        return Fail(statement, statement.words[0] + " finds nothing pushed" +
                                   (frames_.empty() ? "" : " in this subroutine"));
    }
    value = values_.back();
    values_.pop_back();
    return true;
}

bool CRCodeInterpreter::Call(const RCodeStatement& statement, int target) {
    const auto argc = static_cast<std::size_t>(statement.number);
    if (values_.size() - ScopeBase() < argc) {
        return Fail(statement, "CALL passes " + std::to_string(argc) + " values but finds " +
                                   std::to_string(values_.size() - ScopeBase()) + " pushed");
    }
    if (!StackRoom(statement, FRAME_ENTRIES)) {
        return false;
    }
    Frame frame;
    frame.returnTo = next_;
    frame.context = context_;
    frame.caseMatched = caseMatched_;
    frame.csetDone = csetDone_;
    frame.arguments.assign(values_.end() - static_cast<std::ptrdiff_t>(argc), values_.end());
    values_.resize(values_.size() - argc);
    frame.stackBase = values_.size();
    frameEntries_ += FRAME_ENTRIES + argc;
    frames_.push_back(std::move(frame));
    next_ = target;
    return true;
}

void CRCodeInterpreter::PopFrame() {
    const Frame& frame = frames_.back();
    values_.resize(std::min(values_.size(), frame.stackBase));
    frameEntries_ -= FRAME_ENTRIES + frame.arguments.size() + frame.locals.size();
    if (frame.interrupt) {
        --interrupts_;
    }
    frames_.pop_back();
    // Registrations made inside the routine end with it.
    std::erase_if(oncalls_, [this](const OnCall& oncall) { return oncall.depth > frames_.size(); });
}

bool CRCodeInterpreter::Return(const RCodeStatement& statement, std::optional<std::int32_t> value,
                               std::optional<std::int32_t> context) {
    if (frames_.empty()) {
        return Fail(statement, statement.words[0] + " without CALL");
    }
    const Frame& frame = frames_.back();
    if (frame.interrupt) {
        return Fail(statement,
                    statement.words[0] + " inside an interrupt routine (RESUME ends it)");
    }
    if (frame.argumentsTaken < frame.arguments.size()) {
        return Fail(statement, "the subroutine took " + std::to_string(frame.argumentsTaken) +
                                   " of its " + std::to_string(frame.arguments.size()) +
                                   " arguments (ARG takes each)");
    }
    next_ = frame.returnTo;
    context_ = context && *context != 0 ? *context : frame.context;
    caseMatched_ = frame.caseMatched;
    csetDone_ = frame.csetDone;
    PopFrame();
    return !value || Push(statement, *value);
}

bool CRCodeInterpreter::Register(const RCodeStatement& statement) {
    const int index = static_cast<int>(&statement - program_.statements().data());
    for (const OnCall& oncall : oncalls_) {
        if (oncall.statement == index && oncall.depth == frames_.size()) {
            return true;  // met again (a loop, a resume to this line): registered already
        }
    }
    if (oncalls_.size() >= MAX_ONCALLS) {
        return Fail(statement, "more than " + std::to_string(MAX_ONCALLS) +
                                   " ONCALL registrations (ONCALL:-n cancels them)");
    }
    oncalls_.push_back({nextSerial_++, index, frames_.size()});
    return true;
}

void CRCodeInterpreter::CheckInterrupts() {
    const auto& statements = program_.statements();
    for (const OnCall& oncall : oncalls_) {
        const RCodeStatement& registration = statements[static_cast<std::size_t>(oncall.statement)];
        if (!Holds(registration.condition)) {
            continue;
        }
        if (!StackRoom(registration, FRAME_ENTRIES)) {
            return;
        }
        Frame frame;
        frame.interrupt = true;
        frame.returnTo = next_;
        frame.context = context_;
        frame.caseMatched = caseMatched_;
        frame.csetDone = csetDone_;
        frame.stackBase = values_.size();
        frame.oncallSerial = oncall.serial;
        frame.oncallStatement = oncall.statement;
        frame.oncallDepth = oncall.depth;
        frame.resumeType = registration.words.size() == 7 ? registration.number : 0;
        frame.resumeTarget = registration.otherTarget;
        frameEntries_ += FRAME_ENTRIES;
        frames_.push_back(std::move(frame));
        ++interrupts_;
        next_ = registration.target;
        return;
    }
}

bool CRCodeInterpreter::Resume(const RCodeStatement& statement) {
    if (frames_.empty() || !frames_.back().interrupt) {
        return Fail(statement, "RESUME outside an interrupt routine");
    }
    const Frame frame = frames_.back();
    const int type = frame.resumeType;
    if (type <= 1) {
        context_ = frame.context;
        caseMatched_ = frame.caseMatched;
        csetDone_ = frame.csetDone;
        PopFrame();
        next_ = type == 0 ? frame.returnTo : frame.resumeTarget;
        return true;
    }
    // 2 and 3 go back to the ONCALL's level, 4 and 5 start the program again.
    const std::size_t depth = type <= 3 ? frame.oncallDepth : 0;
    while (frames_.size() > depth) {
        PopFrame();
    }
    if (depth == 0) {
        values_.clear();
    }
    const bool keepSameLevel = type == 3 || type == 5;
    std::erase_if(oncalls_, [&](const OnCall& oncall) {
        return oncall.serial > frame.oncallSerial && !(keepSameLevel && oncall.depth == depth);
    });
    next_ = type == 2 ? frame.oncallStatement : type == 4 ? 0 : frame.resumeTarget;
    return true;
}

void CRCodeInterpreter::PruneActions(std::int64_t nowMs) {
    while (!actions_.empty() && actions_.front().endsAt <= nowMs) {
        actions_.pop_front();
    }
}

std::int64_t CRCodeInterpreter::Step(std::int64_t nowMs, int budget) {
    const auto& statements = program_.statements();
    nowMs_ = nowMs;
    int done = 0;
    for (; running_ && done < budget; ++done) {
        if (waitingForSync_) {
            return UNTIL_CONSOLE;
        }
        if (waitingForAction_) {
            if (nowMs < actionsEndAt_) {
                return actionsEndAt_;
            }
            waitingForAction_ = false;
        }
        if (nowMs < wakeAt_) {
            return wakeAt_;
        }
        if (next_ < 0 || next_ >= static_cast<int>(statements.size())) {
            running_ = false;  // ran off its end: the program is over
            break;
        }
        if (interrupts_ == 0 && !oncalls_.empty()) {
            const int before = next_;
            CheckInterrupts();
            if (!running_ || next_ != before) {
                continue;
            }
        }
        const RCodeStatement& statement = statements[static_cast<std::size_t>(next_)];
        ++next_;
        if (!Execute(statement, nowMs)) {
            break;
        }
    }
    if (!running_) {
        Stop();
        return STOPPED;
    }
    if (waitingForSync_) {
        return UNTIL_CONSOLE;
    }
    if (waitingForAction_ && nowMs < actionsEndAt_) {
        return actionsEndAt_;
    }
    if (wakeAt_ > nowMs) {
        return wakeAt_;
    }
    return done >= budget ? nowMs + TICK_MS : nowMs;
}

bool CRCodeInterpreter::Execute(const RCodeStatement& statement, std::int64_t nowMs) {
    const auto& v = statement.values;
    switch (statement.op) {
        case RCodeOp::Global:
        case RCodeOp::Local: {
            const std::int32_t initial = v.empty() ? 0 : Value(v[0]);
            if (statement.op == RCodeOp::Local && !frames_.empty() && !inConsole_) {
                if (!frames_.back().locals.contains(statement.variable)) {
                    if (!StackRoom(statement, 1)) {
                        return false;
                    }
                    ++frameEntries_;
                }
                // A declaration met again keeps the value the variable has.
                frames_.back().locals.try_emplace(statement.variable, initial);
            } else if (!globals_.contains(statement.variable)) {
                return WriteGlobal(statement, statement.variable, initial);
            }
            return true;
        }
        case RCodeOp::Set:
        case RCodeOp::Let:
            return Write(statement, statement.variable, statement.system, Value(v[0]),
                         statement.op == RCodeOp::Let);
        case RCodeOp::Clear:
            body_.ClearSensors();
            return true;
        case RCodeOp::Arith:
        case RCodeOp::Unary: {
            const std::int32_t a = statement.system == RCodeSystem::Count
                                       ? ReadVariable(statement.variable)
                                       : SystemValue(statement.system);
            const auto result = Arithmetic(statement.arith, a, Value(v[0]));
            if (!result) {
                return Fail(statement, "division by zero");
            }
            return Write(statement, statement.variable, statement.system, *result);
        }
        case RCodeOp::Random: {
            const std::int32_t from = Value(v[0]);
            return Write(statement, statement.variable, statement.system,
                         Random(from, Value(v[1])));
        }
        case RCodeOp::Push:
        case RCodeOp::Pop:
        case RCodeOp::Dup:
        case RCodeOp::JumpIf:
        case RCodeOp::StackArith:
        case RCodeOp::StackRandom:
            return ExecuteStack(statement);
        case RCodeOp::Play:
        case RCodeOp::Stop:
        case RCodeOp::Quit:
        case RCodeOp::WaitAction:
        case RCodeOp::Sleep:
        case RCodeOp::Sync:
            return ExecuteAction(statement, nowMs);
        case RCodeOp::None:
            return true;
        case RCodeOp::Print: {
            std::vector<std::int32_t> values;
            for (const RCodeOperand& operand : v) {
                values.push_back(Value(operand));
            }
            host_.Print(Format(RCodeStringText(statement.words[1]), values));
            return true;
        }
        case RCodeOp::Get:
        case RCodeOp::Dump: {
            const std::int32_t value = statement.system == RCodeSystem::Count
                                           ? ReadVariable(statement.variable)
                                           : SystemValue(statement.system);
            host_.Print((statement.op == RCodeOp::Dump ? statement.variable + " = " : "") +
                        std::to_string(value));
            return true;
        }
        case RCodeOp::Save:
        case RCodeOp::Load:
        case RCodeOp::Run:
        case RCodeOp::Exit:
        case RCodeOp::Halt:
        case RCodeOp::Init:
            return ExecuteControl(statement);
        default:
            return ExecuteFlow(statement);
    }
}

bool CRCodeInterpreter::ExecuteStack(const RCodeStatement& statement) {
    const auto& v = statement.values;
    std::int32_t a = 0;
    std::int32_t b = 0;
    switch (statement.op) {
        case RCodeOp::Push:
            return Push(statement, Value(v[0]));
        case RCodeOp::Pop:
            if (!PopValue(statement, a)) {
                return false;
            }
            return statement.variable.empty() ||
                   Write(statement, statement.variable, statement.system, a);
        case RCodeOp::Dup:
            return PopValue(statement, a) && Push(statement, a) && Push(statement, a);
        case RCodeOp::JumpIf:
            if (!PopValue(statement, a)) {
                return false;
            }
            if ((a != 0) == (statement.number == 1)) {
                next_ = statement.target;
            }
            return true;
        case RCodeOp::StackRandom:
            return Push(statement,
                        v.size() == 2 ? Random(Value(v[0]), Value(v[1])) : Random(0, Value(v[0])));
        default: {  // StackArith: the second value popped, op, the first
            const bool unary =
                statement.arith == RCodeArith::Not || statement.arith == RCodeArith::LNot;
            if (!PopValue(statement, b) || (!unary && !PopValue(statement, a))) {
                return false;
            }
            const auto result = Arithmetic(statement.arith, a, b);
            if (!result) {
                return Fail(statement, "division by zero");
            }
            return Push(statement, *result);
        }
    }
}

bool CRCodeInterpreter::ExecuteAction(const RCodeStatement& statement, std::int64_t nowMs) {
    switch (statement.op) {
        case RCodeOp::Play: {
            PruneActions(nowMs);
            if (actions_.size() >= MAX_QUEUED) {
                if (inConsole_) {
                    return Fail(statement, "the robot's queue of actions is full");
                }
                // The queue is full: PLAY waits for a place in it and comes again.
                --next_;
                wakeAt_ = actions_.front().endsAt;
                return true;
            }
            RCodePlay play;
            play.kind = statement.play;
            play.action = statement.action;
            std::size_t first = 0;
            if (statement.play == RCodePlayKind::Mwcid) {
                play.mwcid = Value(statement.values[0]);
                first = 1;
            } else {
                play.name = statement.words[2];
            }
            if (statement.action != nullptr) {
                play.mwcid = statement.action->Mwcid(model_);
                play.argumentType = statement.action->arguments;
            } else if (statement.play == RCodePlayKind::TypedAction) {
                play.argumentType = static_cast<RCodeArguments>(statement.number);
            }
            play.text = "PLAY:" + statement.words[1] + ":" +
                        (play.name.empty() ? std::to_string(play.mwcid) : play.name);
            if (statement.play == RCodePlayKind::TypedAction) {
                play.text += ":" + std::to_string(statement.number);
            }
            for (std::size_t i = first; i < statement.values.size(); ++i) {
                play.arguments.push_back(Value(statement.values[i]));
                play.text += ":" + std::to_string(play.arguments.back());
            }
            if (statement.action != nullptr) {
                body_.Apply(*statement.action, play.arguments);
            }
            const int duration = std::clamp(host_.Play(play), 0, MAX_ACTION_MS);
            const std::int64_t start = std::max(nowMs, actionsEndAt_);
            actions_.push_back({start, start + duration});
            actionsEndAt_ = start + duration;
            return true;
        }
        case RCodeOp::Stop:
        case RCodeOp::Quit: {
            PruneActions(nowMs);
            const bool atOnce = statement.op == RCodeOp::Quit;
            if (!atOnce && !actions_.empty() && actions_.front().startsAt <= nowMs) {
                actions_.resize(1);  // the playing action finishes
                actionsEndAt_ = actions_.front().endsAt;
            } else {
                actions_.clear();
                actionsEndAt_ = nowMs;
            }
            host_.StopActions(atOnce);
            return true;
        }
        case RCodeOp::Sleep: {
            const std::int32_t ms = Value(statement.values[0]);
            if (ms == 0) {  // WAIT:0 waits for the actions, as WAIT does
                waitingForAction_ = actionsEndAt_ > nowMs;
                return true;
            }
            if (ms < MIN_WAIT_MS || ms > MAX_WAIT_MS) {
                return Fail(statement, "WAIT takes 1 to 30000 ms, not " + std::to_string(ms));
            }
            wakeAt_ = nowMs + ms;
            return true;
        }
        case RCodeOp::WaitAction:
            waitingForAction_ = actionsEndAt_ > nowMs;
            return true;
        default:  // Sync
            waitingForSync_ = true;
            host_.Tell("SYNC: the program waits for the PC to send SYNC");
            return true;
    }
}

bool CRCodeInterpreter::ExecuteControl(const RCodeStatement& statement) {
    const std::string file = "/OPEN-R/APP/PC/AMS/" + Upper(statement.variable) + ".SAV";
    switch (statement.op) {
        case RCodeOp::Save: {
            const std::int32_t value = statement.system == RCodeSystem::Count
                                           ? ReadVariable(statement.variable)
                                           : SystemValue(statement.system);
            saved_[Upper(statement.variable)] = value;
            host_.Tell("VSAVE: " + statement.variable + " = " + std::to_string(value) + " in " +
                       file);
            return true;
        }
        case RCodeOp::Load: {
            const auto found = saved_.find(Upper(statement.variable));
            if (found == saved_.end()) {
                host_.Tell("VLOAD: no " + file + " yet; " + statement.variable +
                           " keeps its value");
                return true;
            }
            return Write(statement, statement.variable, statement.system, found->second);
        }
        case RCodeOp::Run: {
            // From its top with its variables: the stack, the calls and the ONCALLs go.
            host_.Tell("RUN: the program starts again from its top");
            frames_.clear();
            values_.clear();
            frameEntries_ = 0;
            oncalls_.clear();
            interrupts_ = 0;
            context_ = 0;
            next_ = 0;
            return true;
        }
        case RCodeOp::Exit:
            Stop();
            return false;
        case RCodeOp::Halt:
            Stop();
            host_.ShutDown(false);
            return false;
        default:  // Init
            break;
    }
    switch (statement.number) {
        case 2:
            globals_.clear();
            context_ = 0;
            Reseed(1);
            body_.ClearSensors();
            host_.Tell("INIT:2: the variables are back to their start-up values");
            return true;
        case 3:
            Connected(statement.values.empty() ? aiboId_ : Value(statement.values[0]));
            host_.Tell("INIT:3: ready for a Wi-Fi connection, AiboId " +
                       std::to_string(body_.Value(RCodeSystem::AiboId)));
            return true;
        case 4:
            host_.Tell("INIT:4: told that the Wi-Fi connection has gone");
            return true;
        case 9:
            Stop();
            host_.ShutDown(true);
            return false;
        default:  // 0 and 1
            host_.Tell("INIT:" + std::to_string(statement.number) +
                       " is the robot's own (start-up, debug mode): nothing done");
            return true;
    }
}

bool CRCodeInterpreter::ExecuteFlow(const RCodeStatement& statement) {
    const auto& v = statement.values;
    switch (statement.op) {
        case RCodeOp::Go:
            next_ = statement.target;
            return true;
        case RCodeOp::IfThen:
        case RCodeOp::While:
            if (!Holds(statement.condition)) {
                next_ = statement.target;
            }
            return true;
        case RCodeOp::Else:
        case RCodeOp::Wend:
        case RCodeOp::Break:
            next_ = statement.target;  // ELSE: the THEN part ran, skip this one
            return true;
        case RCodeOp::EndIf:
        case RCodeOp::Repeat:
            return true;
        case RCodeOp::IfCall:
            return Holds(statement.condition) ? Call(statement, statement.target) : true;
        case RCodeOp::IfBreak:
            if (Holds(statement.condition)) {
                next_ = statement.target;
            }
            return true;
        case RCodeOp::IfGo:
            if (Holds(statement.condition)) {
                next_ = statement.target;
            } else if (statement.otherTarget >= 0) {
                next_ = statement.otherTarget;
            }
            return true;
        case RCodeOp::Until:
            if (!Holds(statement.condition)) {
                next_ = statement.target;
            }
            return true;
        case RCodeOp::Do:
            if (statement.number != 0 && Holds(statement.condition) != (statement.number == 1)) {
                next_ = statement.target;
            }
            return true;
        case RCodeOp::Loop:
            if (statement.number == 0 || Holds(statement.condition) == (statement.number == 1)) {
                next_ = statement.target;
            }
            return true;
        case RCodeOp::For: {
            const std::int32_t from = Value(v[0]);
            if (!Write(statement, statement.variable, statement.system, from)) {
                return false;
            }
            const std::int32_t step = v.size() > 2 ? Value(v[2]) : 1;
            const std::int32_t to = Value(v[1]);
            if (step >= 0 ? from > to : from < to) {
                next_ = statement.target;
            }
            return true;
        }
        case RCodeOp::Next: {
            const RCodeStatement& loop =
                program_.statements()[static_cast<std::size_t>(statement.otherTarget)];
            const auto& lv = loop.values;
            const std::int32_t step = lv.size() > 2 ? Value(lv[2]) : 1;
            const std::int32_t to = Value(lv[1]);
            const std::int32_t counter = loop.system == RCodeSystem::Count
                                             ? ReadVariable(loop.variable)
                                             : SystemValue(loop.system);
            const std::int64_t after = static_cast<std::int64_t>(counter) + step;
            if (!Write(loop, loop.variable, loop.system, Wrapped(after))) {
                return false;
            }
            if (step >= 0 ? after <= to : after >= to) {
                next_ = statement.target;
            }
            return true;
        }
        case RCodeOp::Switch:
            context_ = Value(v[0]);
            return true;
        case RCodeOp::ContextSet:
            if (statement.runStart) {
                csetDone_ = false;
            }
            if (!csetDone_ && Holds(statement.condition)) {
                context_ = Value(v[0]);
                csetDone_ = true;
            }
            return true;
        case RCodeOp::Case: {
            if (statement.runStart) {
                caseMatched_ = false;
            }
            const bool matches = statement.caseElse ? !caseMatched_ : context_ == Value(v[0]);
            if (matches && !statement.caseElse) {
                caseMatched_ = true;
            }
            if (!matches) {
                next_ = statement.target;
            }
            return true;
        }
        case RCodeOp::Call:
            return Call(statement, statement.target);
        case RCodeOp::Arg: {
            if (frames_.empty() || frames_.back().interrupt) {
                return Fail(statement, "ARG outside a subroutine");
            }
            Frame& frame = frames_.back();
            if (frame.argumentsTaken >= frame.arguments.size()) {
                return Fail(statement, "ARG finds no argument left (the CALL passed " +
                                           std::to_string(frame.arguments.size()) + ")");
            }
            const std::int32_t value = frame.arguments[frame.argumentsTaken++];
            if (!frame.locals.contains(statement.variable)) {
                ++frameEntries_;
            }
            frame.locals[statement.variable] = value;
            return true;
        }
        case RCodeOp::Return:
            return Return(statement,
                          v.empty() ? std::nullopt : std::optional<std::int32_t>(Value(v[0])),
                          std::nullopt);
        case RCodeOp::Ret:
            return Return(statement, std::nullopt, Value(v[0]));
        case RCodeOp::OnCall:
            return Register(statement);
        case RCodeOp::OnCallCancel: {
            const auto count =
                std::min(oncalls_.size(), static_cast<std::size_t>(statement.number));
            oncalls_.resize(oncalls_.size() - count);
            return true;
        }
        case RCodeOp::Resume:
            return Resume(statement);
        default:
            return true;
    }
}
