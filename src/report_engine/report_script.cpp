/*
 * Runs a template's Lua scripts in one Lua state and calls their global functions at the report's
 * events. The constructor opens a reduced library, installs the globals that reach the report and
 * runs each source's top level. After that the event methods go through Event_ and Call, which set
 * the time budget and turn a Lua error into an EnzoReportError by way of Fail. TState is shared by
 * all of this and is also the allocator's user data, which is how the C functions called from Lua
 * find the host. Host callbacks run inside Guarded, which turns C++ exceptions into Lua errors.
 */
#include "report_engine/report_script.h"

#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report_engine/registries.h"
#include "report_engine/report_host.h"
#include "report_engine/report_runner.h"
#include "report_engine/report_template.h"
#include "report_engine/datasets.h"

namespace pagivo {

// The constructor's default argument reads this object and copies it, so a change affects only
// scripts made afterwards.
TnzoScriptLimits& ScriptLimits() {
  static TnzoScriptLimits limits;
  return limits;
}

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The Lua state keeps this object's address as its allocator's user data. It therefore lives
// behind a unique_ptr, must not move, and has to outlive L.
struct TnzoReportScript::TState {
  std::vector<TnzoScriptSource> Sources;
  TnzoScriptHost Host;
  TnzoScriptLimits Limits;
  lua_State* L = nullptr;
  // Bytes in the blocks Lua holds at the moment; Alloc keeps the sum up to date on every
  // allocation, resize and free.
  size_t Used = 0;
  bool OutOfMemory = false;
  double Deadline = 0;
  bool TimedOut = false;
  // Name of the event function being called, which Fail adds to its message; it is empty while a
  // source's top level runs.
  std::string Event;

  static TState* Of(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<TState*>(ud);
  }

  // The state's allocator: nothing beyond the memory budget.
  static void* Alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* s = static_cast<TState*>(ud);
    // For a new block Lua passes a type tag in osize instead of a size, so it must count as 0 or
    // Used would drift.
    if (!ptr) osize = 0;
    if (nsize == 0) {
      std::free(ptr);
      s->Used -= osize;
      return nullptr;
    }
    // Only growth is measured against the budget, so shrinking a block passes even at the limit.
    // With MaxMemory 1000 and Used 900, growing a block from 50 to 200 bytes needs 150 more and is
    // refused. The flag lets Fail name memory as the cause.
    if (nsize > osize && s->Used + (nsize - osize) > s->Limits.MaxMemory) {
      s->OutOfMemory = true;
      return nullptr;
    }
    void* p = std::realloc(ptr, nsize);
    if (p) s->Used = s->Used - osize + nsize;
    return p;
  }

  static void Hook(lua_State* L, lua_Debug* Ar) {
    TState* s = Of(L);
    // A Deadline of 0 means that no call is being timed. luaL_error unwinds to the running
    // lua_pcall, and TimedOut tells Fail to replace the message.
    if (s->Deadline > 0 && Now() > s->Deadline) {
      s->TimedOut = true;
      lua_getinfo(L, "Sl", Ar);
      luaL_error(L, "%s:%d: stopped", Ar->short_src, Ar->currentline);
    }
  }

  // "NAME:LINE: message" from Lua as the template's one line.
  [[noreturn]] void Fail(const std::string& Message) const {
    std::string msg = Message;
    std::string where =
        Sources.empty() ? std::string() : Sources.front().Where + std::to_string(Sources.front().FirstLine) + ": ";
    std::string name = Sources.empty() ? std::string("script") : Sources.front().Name;
    int line = 0;
    for (const TnzoScriptSource& src : Sources) {
      const std::string head = src.Name + ":";
      if (msg.compare(0, head.size(), head) != 0) continue;
      const char* p = msg.c_str() + head.size();
      char* end = nullptr;
      const long n = std::strtol(p, &end, 10);
      if (end == p || *end != ':') continue;
      line = int(n);
      where = src.Where + std::to_string(src.FirstLine) + ": ";
      name = src.Name;
      msg = std::string(end + 1);
      while (!msg.empty() && msg[0] == ' ') msg.erase(0, 1);
      if (line > 0) where = src.Where + std::to_string(src.FirstLine + line - 1) + ": ";
      break;
    }
    // A spent budget replaces Lua's own text. Memory is tested second, so it wins when both flags
    // are set.
    if (TimedOut) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "stopped after %g seconds (an endless loop?)", Limits.Seconds);
      msg = buf;
    }
    if (OutOfMemory)
      msg = "stopped: it used more than " + std::to_string(Limits.MaxMemory >> 20) + " MiB of memory";
    for (char& c : msg)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    std::string at = "script '" + name + "'";
    if (line > 0) at += ", line " + std::to_string(line);
    if (!Event.empty()) at += ", in " + Event;
    throw EnzoReportError(Utf8ToHt(where + at + ": " + msg));
  }

  // Runs the function on the stack below its NArgs arguments within the budget.
  void Call(int NArgs) {
    // Each call gets a full time budget and fresh flags; otherwise an earlier stop would colour
    // the message of a later error.
    Deadline = Now() + Limits.Seconds;
    TimedOut = OutOfMemory = false;
    // The hook runs once per 10000 Lua instructions, which keeps reading the clock cheap, and it
    // is removed again as soon as the call returns.
    lua_sethook(L, Hook, LUA_MASKCOUNT, 10000);
    const int rc = lua_pcall(L, NArgs, 0, 0);
    lua_sethook(L, nullptr, 0, 0);
    Deadline = 0;
    if (rc != LUA_OK) {
      // A script can raise any value with error(), so only a string is taken as the message. It is
      // copied before the pop, after which Lua may collect it.
      std::string msg = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "error object is not a string";
      lua_pop(L, 1);
      Fail(msg);
    }
  }

  // Calls the global function Name when the scripts define one; Push pushes its arguments.
  template <class F>
  void Event_(const char* Name, int NArgs, F Push) {
    // A missing event function is normal and costs one lookup. When there is one it stays on the
    // stack, and Push must leave exactly NArgs values above it for lua_pcall.
    if (lua_getglobal(L, Name) != LUA_TFUNCTION) {
      lua_pop(L, 1);
      return;
    }
    Event = Name;
    Push();
    Call(NArgs);
    Event.clear();
  }
};

namespace {

using TState = TnzoReportScript::TState;

void PushText(lua_State* L, const htString& S) {
  const std::string u = HtToUtf8(S);
  lua_pushlstring(L, u.data(), u.size());
}

htString ArgText(lua_State* L, int I) {
  size_t n = 0;
  const char* s = luaL_checklstring(L, I, &n);
  return Utf8ToHt(std::string(s, n));
}

void PushValue(lua_State* L, const TnzoValue& V) {
  switch (V.Kind) {
    case vkNull: lua_pushnil(L); break;
    case vkNumber: lua_pushnumber(L, static_cast<lua_Number>(V.Number)); break;
    case vkBoolean: lua_pushboolean(L, V.Number != 0); break;
    case vkString: PushText(L, V.Text); break;
    case vkDate: PushText(L, ValueToText(V)); break;
  }
}

// Runs a host call. On an error of the host the message (with the script's line) is left on
// the stack and false returned, so that the Lua error is raised from a frame that owns nothing.
template <class F>
bool TryHost(lua_State* L, F& Body, int& Results) {
  std::string why;
  try {
    Results = Body();
    return true;
  } catch (const EhtException& e) {
    why = HtToUtf8(e.Message());
  } catch (const std::exception& e) {
    why = e.what();
  }
  // Level 1 is the script function that called the host, so the message gets the same "NAME:LINE:"
  // head as Lua's own errors and Fail can parse it.
  luaL_where(L, 1);
  lua_pushlstring(L, why.data(), why.size());
  lua_concat(L, 2);
  return false;
}

template <class F>
int Guarded(lua_State* L, F Body) {
  int results = 0;
  if (!TryHost(L, Body, results)) return lua_error(L);
  return results;
}

// ---- objects ----
// An object proxy is a full userdata holding the component pointer, with __index and
// __newindex going through the script class of the object's class.
const char* kObjectMeta = "pagivo.object";

TnzoComponent* CheckObject(lua_State* L, int I) {
  return *static_cast<TnzoComponent**>(luaL_checkudata(L, I, kObjectMeta));
}

// The proxy holds a bare pointer and has no finalizer, so the component is neither owned nor kept
// alive by Lua. A null object becomes nil.
void PushObject(lua_State* L, TnzoComponent* O) {
  if (!O) return lua_pushnil(L);
  *static_cast<TnzoComponent**>(lua_newuserdatauv(L, sizeof(TnzoComponent*), 0)) = O;
  luaL_setmetatable(L, kObjectMeta);
}

int ObjectIndex(lua_State* L) {
  TnzoComponent* o = CheckObject(L, 1);
  const htString prop = ArgText(L, 2);
  return Guarded(L, [&] {
    // Name and ClassName are answered here for every object, before the script class registered
    // for the object's class is asked.
    if (htSameText(prop, u"Name")) return PushText(L, o->Name()), 1;
    if (htSameText(prop, u"ClassName")) return PushText(L, o->ClassName()), 1;
    const TnzoScriptClass* cls = ksRTTIModules().Find(o->ClassName());
    if (!cls || !cls->GetProp) return lua_pushinteger(L, 0), 1;
    const TnzoScriptValue v = cls->GetProp(o, htUpperCase(prop));
    if (auto* i = std::get_if<int64_t>(&v)) lua_pushinteger(L, *i);
    else if (auto* s = std::get_if<htString>(&v)) PushText(L, *s);
    else lua_pushnil(L);
    return 1;
  });
}

int ObjectNewIndex(lua_State* L) {
  TnzoComponent* o = CheckObject(L, 1);
  const htString prop = ArgText(L, 2);
  TnzoScriptValue v;
  // Values are narrowed to what script classes take: 2.7 becomes 2, true becomes 1, and a string
  // such as "12" stays text. Other types leave v as it was constructed.
  if (lua_isinteger(L, 3)) v = int64_t(lua_tointeger(L, 3));
  else if (lua_type(L, 3) == LUA_TNUMBER) v = int64_t(lua_tonumber(L, 3));
  else if (lua_type(L, 3) == LUA_TSTRING) v = ArgText(L, 3);
  else if (lua_type(L, 3) == LUA_TBOOLEAN) v = int64_t(lua_toboolean(L, 3));
  return Guarded(L, [&] {
    const TnzoScriptClass* cls = ksRTTIModules().Find(o->ClassName());
    if (cls && cls->SetProp) cls->SetProp(o, htUpperCase(prop), v);
    return 0;
  });
}

int ObjectsIndex(lua_State* L) {
  TState* s = TState::Of(L);
  const htString name = ArgText(L, 2);
  return Guarded(L, [&] { return PushObject(L, s->Host.FindObject ? s->Host.FindObject(name) : nullptr), 1; });
}

// One C function per global, made from its Pick function. A callback the host leaves unset yields
// a default TnzoValue instead of an error.
template <TnzoValue (*Pick)(TState*, lua_State*)>
int HostValue(lua_State* L) {
  TState* s = TState::Of(L);
  return Guarded(L, [&] { return PushValue(L, Pick(s, L)), 1; });
}

TnzoValue PickField(TState* s, lua_State* L) {
  return s->Host.Field ? s->Host.Field(ArgText(L, 1), ArgText(L, 2)) : TnzoValue();
}
TnzoValue PickVar(TState* s, lua_State* L) { return s->Host.Var ? s->Host.Var(ArgText(L, 1)) : TnzoValue(); }
TnzoValue PickParam(TState* s, lua_State* L) { return s->Host.Param ? s->Host.Param(ArgText(L, 1)) : TnzoValue(); }
TnzoValue PickCalc(TState* s, lua_State* L) { return s->Host.Calc ? s->Host.Calc(ArgText(L, 1)) : TnzoValue(); }

// load() of text chunks only: binary chunks can break the interpreter.
int SafeLoad(lua_State* L) {
  lua_settop(L, 4);
  // Whatever mode the script passed as the third argument is replaced by "t". The original load,
  // kept as the upvalue, is then put below the arguments and called.
  lua_pushstring(L, "t");
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 4, LUA_MULTRET);
  return lua_gettop(L);
}

void OpenSafeLibraries(lua_State* L) {
  static const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},        {LUA_TABLIBNAME, luaopen_table},
                                  {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math},
                                  {LUA_UTF8LIBNAME, luaopen_utf8},  {LUA_COLIBNAME, luaopen_coroutine}};
  for (const luaL_Reg& lib : libs) {
    luaL_requiref(L, lib.name, lib.func, 1);
    lua_pop(L, 1);
  }
  // Nothing that reaches files or the program's output.
  for (const char* g : {"dofile", "loadfile", "print", "collectgarbage"}) {
    lua_pushnil(L);
    lua_setglobal(L, g);
  }
  lua_getglobal(L, "load");
  lua_pushcclosure(L, SafeLoad, 1);
  lua_setglobal(L, "load");
  lua_getglobal(L, "string");
  lua_pushnil(L);
  lua_setfield(L, -2, "dump");
  lua_pop(L, 1);
}

}  // namespace

TnzoReportScript::TnzoReportScript(const std::vector<TnzoScriptSource>& Sources,
                                   TnzoScriptHost Host, const TnzoScriptLimits& Limits)
    : S(std::make_unique<TState>()) {
  S->Sources = Sources;
  S->Host = std::move(Host);
  // Limits has to be set before lua_newstate, whose first allocations already go through Alloc.
  S->Limits = Limits;
  S->L = lua_newstate(TState::Alloc, S.get());
  if (!S->L) throw EnzoReportError(u"cannot start the report script");
  lua_State* L = S->L;
  OpenSafeLibraries(L);
  luaL_newmetatable(L, kObjectMeta);
  lua_pushcfunction(L, ObjectIndex);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, ObjectNewIndex);
  lua_setfield(L, -2, "__newindex");
  lua_pop(L, 1);
  // Objects stays an empty table, so reading a name misses and reaches ObjectsIndex, which asks
  // the host each time and wraps the result in a new proxy.
  lua_newtable(L);  // Objects
  lua_newtable(L);
  lua_pushcfunction(L, ObjectsIndex);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "Objects");
  lua_register(L, "Field", HostValue<PickField>);
  lua_register(L, "Var", HostValue<PickVar>);
  lua_register(L, "Param", HostValue<PickParam>);
  lua_register(L, "Calc", HostValue<PickCalc>);
  for (const TnzoScriptSource& src : S->Sources) {
    // The leading "=" makes Lua use the name as it stands in messages; without it the name would
    // be wrapped as [string "..."] and Fail could not match it.
    const std::string chunk = "=" + src.Name;
    if (luaL_loadbufferx(L, src.Code.data(), src.Code.size(), chunk.c_str(), "t") != LUA_OK) {
      std::string msg = lua_tostring(L, -1);
      lua_pop(L, 1);
      S->Fail(msg);
    }
    S->Call(0);
  }
}

TnzoReportScript::~TnzoReportScript() {
  // lua_close frees its blocks through Alloc, which needs TState, so it runs here before the
  // member S is destroyed.
  if (S && S->L) lua_close(S->L);
}

void TnzoReportScript::StartReport() { S->Event_("OnStartReport", 0, [] {}); }

void TnzoReportScript::BeforePrint(TnzoComponent* Object) {
  S->Event_("OnBeforePrint", 1, [&] { PushObject(S->L, Object); });
}

void TnzoReportScript::AfterData(const htString& BandName, const htString& BandType) {
  S->Event_("OnAfterData", 1, [&] {
    lua_createtable(S->L, 0, 2);
    PushText(S->L, BandName);
    lua_setfield(S->L, -2, "Name");
    PushText(S->L, BandType);
    lua_setfield(S->L, -2, "Type");
  });
}

void TnzoReportScript::EndPage(int Page) {
  S->Event_("OnEndPage", 1, [&] { lua_pushinteger(S->L, Page); });
}

std::unique_ptr<TnzoReportScript> MakeReportScript(TnzoReportTemplate& Template, TnzoReportCalc& Calc) {
  TnzoScriptHost host;
  // The callbacks capture Template and Calc by reference, so both must outlive the script. Names
  // are compared without regard to case.
  host.FindObject = [&Template](const htString& Name) -> TnzoComponent* {
    for (auto& o : Template.Objects())
      if (htSameText(o->Name(), Name)) return o.get();
    return nullptr;
  };
  host.Field = [&Template](const htString& DataSet, const htString& Field) {
    TnzoTableDataSet* ds = Template.DataSet(DataSet);
    if (!ds) throw EnzoReportError(u"unknown data set '" + DataSet + u"'");
    if (ds->FieldIndex(Field) < 0)
      throw EnzoReportError(u"data set '" + DataSet + u"' has no field '" + Field + u"'");
    return ds->GetValue(Field);
  };
  host.Var = [&Template, &Calc](const htString& Name) {
    for (const TnzoVariableDef& v : Template.Variables)
      if (htSameText(v.Name, Name)) return Calc.Evaluate(v.Name);
    throw EnzoReportError(u"unknown variable '" + Name + u"'");
  };
  // Unlike an unknown variable or field, which raises an error, an unknown parameter reads as a
  // default TnzoValue, so a script can test for it.
  host.Param = [&Calc](const htString& Name) {
    for (auto& [k, v] : Calc.Params)
      if (htSameText(k, Name)) return TnzoValue::Str(v);
    return TnzoValue();
  };
  host.Calc = [&Calc](const htString& Expr) { return Calc.Evaluate(Expr); };
  return std::make_unique<TnzoReportScript>(Template.Scripts, std::move(host));
}

}  // namespace pagivo
