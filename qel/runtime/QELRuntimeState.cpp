#include "qel/runtime/QELRuntimeState.h"

#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "qel/runtime/QELFileName.h"
#include "qel/runtime/QELRuntime.h"
#include "util/Logger.h"

#include <lua.hpp>

#include <cstring>

using KelmEngine::CLogger;

namespace QEL
{
CQELRuntimeState::CQELRuntimeState(const std::string& name, int type)
	: KelmScripting::CQELScriptingState(type != QELRuntimeStateType_NoLua && type != QELRuntimeStateType_LazyLua),
	  m_name(name), m_type(type), m_queue(DefaultQueueSize)
{
}

CQELRuntimeState::~CQELRuntimeState()
{
	{
		std::lock_guard<std::mutex> lock(m_threadMutex);
		if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
			m_thread.detach(); // the last reference went away on the state's own thread
	}
	Stop();
	ClearNeuronFiles();
	CLogger::GetSingleton().WriteFormated("QEL State %s exited\n", m_name.c_str());
}

void CQELRuntimeState::Init()
{
	if (!IsValid())
		return;
	if (m_type == QELRuntimeStateType_QEL_Kelm || m_type == QELRuntimeStateType_LazyLua)
	{
		LoadQELState();
		LoadKelmLib();
	}
	else if (m_type == QELRuntimeStateType_QEL)
		LoadQELState();
}

void CQELRuntimeState::LoadQELState()
{
	LoadQELLib();
	SetRuntimeState(shared_from_this());
}

IQELRuntime* CQELRuntimeState::GetQELRuntime() { return m_runtime; }

// ---------------------------------------------------------------------------
// sending

int CQELRuntimeState::SendMessage(QELMessage_ptr& msg, int priority)
{
	if (priority > 0)
	{
		m_queue.push_front(msg);
		return QEL_OK;
	}
	return m_queue.try_push(msg) == CQELMessageQueue::Push_Full ? QEL_QueueIsFull : QEL_OK;
}

int CQELRuntimeState::Activate_async(QELMessage_ptr& msg, int priority) { return SendMessage(msg, priority); }

int CQELRuntimeState::Activate_async(const std::string& filePath, const char* code, int length, int priority)
{
	QELMessage_ptr msg(new QELMessage());
	msg->m_fileName = filePath;
	if (code)
		msg->SetCode(code, length > 0 ? (std::size_t)length : std::strlen(code));
	return Activate_async(msg, priority);
}

int CQELRuntimeState::ActivateLocal(const char* filePath, const char* code, int length, int priority)
{
	return Activate_async(filePath ? std::string(filePath) : std::string(), code, length, priority);
}

int CQELRuntimeState::ActivateFromOutside(const std::string& filePath, const char* code, int length, int priority)
{
	QELMessage_ptr msg(new QELMessage());
	msg->m_fileName = filePath;
	msg->SetFromOutside(true);
	if (code)
		msg->SetCode(code, length > 0 ? (std::size_t)length : std::strlen(code));
	return SendMessage(msg, priority);
}

int CQELRuntimeState::activate(const char* filePath, const char* code, int length, int channel, int priority)
{
	if (m_runtime == nullptr)
		return -1;
	return m_runtime->QEL_Activate(shared_from_this(), filePath, code, length, channel, priority, 3);
}

int CQELRuntimeState::SendControl(int type, const char* code, int priority)
{
	QELMessage_ptr msg(new QELMessage());
	msg->m_type = type;
	if (code)
		msg->SetCode(code, std::strlen(code));
	return SendMessage(msg, priority);
}

int CQELRuntimeState::Loadfile_async(const std::string& filePath, int priority)
{
	QELMessage_ptr msg(new QELMessage());
	msg->m_type = QELMessageType_Load;
	msg->m_fileName = filePath;
	return SendMessage(msg, priority);
}

int CQELRuntimeState::Reset(const char* code) { return SendControl(QELMessageType_Reset, code, 1); }

int CQELRuntimeState::Stop_Async()
{
	if (HasOwnThread())
		SendControl(QELMessageType_Exit, nullptr, 1);
	return 0;
}

int CQELRuntimeState::SendTick()
{
	if (m_tickPending.exchange(true, std::memory_order_acq_rel))
		return 0; // one tick is already waiting
	QELMessage_ptr msg(new QELMessage());
	msg->m_type = QELMessageType_Tick;
	if (!m_queue.try_push_front(msg))
		m_tickPending.store(false, std::memory_order_release);
	return 0;
}

// ---------------------------------------------------------------------------
// running

bool CQELRuntimeState::HasOwnThread() const
{
	std::lock_guard<std::mutex> lock(m_threadMutex);
	return m_thread.joinable();
}

bool CQELRuntimeState::IsOnOwnThread() const
{
	std::lock_guard<std::mutex> lock(m_threadMutex);
	return m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
}

int CQELRuntimeState::Run_Async()
{
	std::lock_guard<std::mutex> lock(m_threadMutex);
	if (m_thread.joinable())
		return 0;
	std::shared_ptr<CQELRuntimeState> self = shared_from_this();
	m_threadRunning.store(true, std::memory_order_release);
	m_thread = std::thread([self]() { self->Run(); });
	return 0;
}

int CQELRuntimeState::Run()
{
	for (;;)
	{
		QELMessage_ptr msg;
		m_queue.wait_and_pop(msg);
		if (ProcessMsg(msg) == -1)
			break;
	}
	m_threadRunning.store(false, std::memory_order_release);
	// The Lua state is no longer touched by this thread: it may now be handed
	// to the main thread.
	if (m_moveToMainOnExit.exchange(false) && m_runtime != nullptr)
		m_runtime->CompleteMoveToMainThread(shared_from_this());
	return 0;
}

int CQELRuntimeState::Stop()
{
	std::thread thread;
	{
		std::lock_guard<std::mutex> lock(m_threadMutex);
		if (!m_thread.joinable())
			return 0;
		if (m_thread.get_id() == std::this_thread::get_id())
		{
			CLogger::GetSingleton().WriteFormated("error: runtime state %s can not stop its own thread\n", m_name.c_str());
			return -1;
		}
	}
	SendControl(QELMessageType_Exit, nullptr, 1);
	{
		std::lock_guard<std::mutex> lock(m_threadMutex);
		thread = std::move(m_thread);
	}
	if (thread.joinable())
		thread.join();
	return 0;
}

void CQELRuntimeState::RequestMoveToMainThread()
{
	m_moveToMainOnExit.store(true);
	SendControl(QELMessageType_Exit, nullptr, 1);
}

int CQELRuntimeState::Process()
{
	for (int i = 0; i < MaxMessagesPerProcess; ++i)
	{
		QELMessage_ptr msg;
		if (!m_queue.try_pop(msg))
			break;
		ProcessMsg(msg);
	}
	return 0;
}

int CQELRuntimeState::ProcessMsg(QELMessage_ptr& msg)
{
	if (!msg)
		return 0;
	m_processedMsgCount.fetch_add(1, std::memory_order_relaxed);
	switch (msg->m_type)
	{
	case QELMessageType_Activate:
	{
		const std::string& file = msg->m_fileName;
		if (!file.empty() && m_neuronFiles.find(file) == m_neuronFiles.end())
		{
			LoadAnyFile(file, false, nullptr, true);
			m_neuronFiles.insert(file);
		}
		const int length = msg->GetCodeLength();
		ActivateAnyFile(file, length > 0 ? msg->m_code.str() : nullptr, length, msg->IsFromOutside());
		break;
	}
	case QELMessageType_Load:
		if (m_neuronFiles.find(msg->m_fileName) == m_neuronFiles.end())
			LoadAnyFile(msg->m_fileName, false, nullptr, true);
		break;
	case QELMessageType_Reset:
		Reset_Imp();
		if (msg->GetCodeLength() > 0)
			DoString(msg->m_code.str(), msg->GetCodeLength(), nullptr, true);
		break;
	case QELMessageType_Exit:
		return -1;
	case QELMessageType_Tick:
		m_tickPending.store(false, std::memory_order_release);
		FrameMoveTick();
		break;
	default:
		break;
	}
	return 0;
}

void CQELRuntimeState::Reset_Imp()
{
	if (m_type != QELRuntimeStateType_NoLua)
	{
		DestroyState();
		ClearNeuronFiles();
		CreateSetState(nullptr);
	}
	CLogger::GetSingleton().WriteFormated("QEL State %s is being reset\n", m_name.c_str());
	QELMessage_ptr msg;
	while (m_queue.try_pop(msg))
		msg.reset();
	m_tickPending.store(false, std::memory_order_release);
	KillTimer(-1);
	if (IsValid())
		Init();
}

// ---------------------------------------------------------------------------
// files

bool CQELRuntimeState::LoadAnyFile(const std::string& fileName, bool reload, lua_State* L, bool noReturn)
{
	if (fileName.empty())
		return true;
	const std::size_t n = fileName.size();
	const bool isScript = n >= 6 && (fileName.compare(n - 4, 4, ".lua") == 0 || fileName.compare(n - 4, 4, ".qel") == 0);
	if (!isScript && n >= 6)
	{
		const bool isNative = fileName.compare(n - 2, 2, ".c") == 0 || (n >= 4 && fileName.compare(n - 4, 4, ".cpp") == 0);
		if (isNative && m_activationFiles.count(fileName))
			return true;
	}
	std::string path = fileName;
	if (!isScript)
	{
		std::string module = GetModuleFilePath(fileName, L);
		if (module != fileName)
			path = module;
	}
	return LoadFile(path, reload, L, noReturn);
}

int CQELRuntimeState::ActivateAnyFile(const std::string& fileName, const char* code, int length, bool fromOutside)
{
	auto it = m_activationFiles.find(fileName);
	if (it != m_activationFiles.end() && it->second != nullptr)
	{
		SetCurrentMessage(code, length);
		int result = 0;
		try
		{
			result = it->second->OnActivate(this);
		}
		catch (...)
		{
			result = 1;
		}
		SetCurrentMessage(nullptr, 0);
		return result;
	}
	return ActivateFile(fileName, code, length, fromOutside);
}

void CQELRuntimeState::RegisterFile(const char* fileName, IQELActivationFile* file)
{
	if (fileName == nullptr)
		return;
	auto it = m_activationFiles.find(fileName);
	if (it != m_activationFiles.end())
	{
		if (it->second == file)
			return;
		if (it->second)
			it->second->Release();
		m_activationFiles.erase(it);
	}
	if (file)
	{
		file->AddRef();
		m_activationFiles[fileName] = file;
	}
}

void CQELRuntimeState::ClearNeuronFiles()
{
	for (auto& kv : m_activationFiles)
		if (kv.second)
			kv.second->Release();
	m_activationFiles.clear();
	m_neuronFiles.clear();
}

void CQELRuntimeState::call(const char* filePath, const char* code, int length)
{
	QELFileName address(filePath);
	LoadAnyFile(address.relativePath, false, nullptr, true);
	ActivateAnyFile(address.relativePath, code, length);
}

// ---------------------------------------------------------------------------
// timers and ticks: the state keeps no timers yet

bool CQELRuntimeState::SetTimer(int id, float seconds, const char* callback) { return false; }
bool CQELRuntimeState::KillTimer(int id) { return id > 0; }
bool CQELRuntimeState::ChangeTimer(int id, int dueTime, int period) { return false; }
int CQELRuntimeState::TickTimers(uint32_t nowMs) { return 0; }
int CQELRuntimeState::GetTimerCount() { return 0; }
void CQELRuntimeState::FrameMoveTick() {}

// ---------------------------------------------------------------------------
// other

void CQELRuntimeState::WriteLog(const char* text, int length, int withTime)
{
	if (text == nullptr)
		return;
	if (length <= 0)
		length = (int)std::strlen(text);
	if (withTime)
		CLogger::GetSingleton().WriteFormated_WithTime("%s", text);
	else
		CLogger::GetSingleton().Write(text, length);
}

std::string& CQELRuntimeState::GetStringBuffer(int index)
{
	if (index < 0)
		index = 0;
	if ((int)m_stringBuffers.size() < index + 1)
		m_stringBuffers.resize(index + 1);
	return m_stringBuffers[index];
}

bool CQELRuntimeState::HasDebugHook()
{
	lua_State* L = GetLuaState();
	return L != nullptr && lua_gethook(L) != nullptr;
}

// ---------------------------------------------------------------------------
// reflection

#define QEL_STATE(obj) static_cast<CQELRuntimeState*>(obj)

int CQELRuntimeState::GetProcessedMsgCount_s(KelmEngine::IAttributeFields* obj, int* p) { *p = QEL_STATE(obj)->GetProcessedMsgCount(); return 0; }
int CQELRuntimeState::GetCurrentQueueSize_s(KelmEngine::IAttributeFields* obj, int* p) { *p = QEL_STATE(obj)->GetCurrentQueueSize(); return 0; }
int CQELRuntimeState::GetTimerCount_s(KelmEngine::IAttributeFields* obj, int* p) { *p = QEL_STATE(obj)->GetTimerCount(); return 0; }
int CQELRuntimeState::GetMsgQueueSize_s(KelmEngine::IAttributeFields* obj, int* p) { *p = QEL_STATE(obj)->GetMsgQueueSize(); return 0; }
int CQELRuntimeState::SetMsgQueueSize_s(KelmEngine::IAttributeFields* obj, int n) { QEL_STATE(obj)->SetMsgQueueSize(n); return 0; }
int CQELRuntimeState::HasDebugHook_s(KelmEngine::IAttributeFields* obj, bool* p) { *p = QEL_STATE(obj)->HasDebugHook(); return 0; }
int CQELRuntimeState::IsPreemptive_s(KelmEngine::IAttributeFields* obj, bool* p) { *p = QEL_STATE(obj)->IsPreemptive(); return 0; }
int CQELRuntimeState::IsAllPreemptiveFunctionPaused_s(KelmEngine::IAttributeFields* obj, bool* p) { *p = QEL_STATE(obj)->IsAllPreemptiveFunctionPaused(); return 0; }
int CQELRuntimeState::PauseAllPreemptiveFunction_s(KelmEngine::IAttributeFields* obj, bool v) { QEL_STATE(obj)->PauseAllPreemptiveFunction(v); return 0; }
int CQELRuntimeState::GetFileName_s(KelmEngine::IAttributeFields* obj, const char** p)
{
	CQELRuntimeState* s = QEL_STATE(obj);
	s->m_fileNameField = s->GetCurrentFileName(nullptr);
	*p = s->m_fileNameField.c_str();
	return 0;
}
int CQELRuntimeState::GetDebugTraceLevel_s(KelmEngine::IAttributeFields* obj, int* p) { *p = QEL_STATE(obj)->GetDebugTraceLevel(); return 0; }
int CQELRuntimeState::SetDebugTraceLevel_s(KelmEngine::IAttributeFields* obj, int v) { QEL_STATE(obj)->SetDebugTraceLevel(v); return 0; }

int CQELRuntimeState::InstallFields(KelmEngine::CAttributeClass* pClass, bool bOverride)
{
	using namespace KelmEngine;
	IAttributeFields::InstallFields(pClass, bOverride);
	pClass->AddField("ProcessedMsgCount", FieldType_Int, nullptr, GetProcessedMsgCount_s, nullptr, nullptr, bOverride);
	pClass->AddField("CurrentQueueSize", FieldType_Int, nullptr, GetCurrentQueueSize_s, nullptr, nullptr, bOverride);
	pClass->AddField("TimerCount", FieldType_Int, nullptr, GetTimerCount_s, nullptr, nullptr, bOverride);
	pClass->AddField("MsgQueueSize", FieldType_Int, SetMsgQueueSize_s, GetMsgQueueSize_s, nullptr, nullptr, bOverride);
	pClass->AddField("HasDebugHook", FieldType_Bool, nullptr, HasDebugHook_s, nullptr, nullptr, bOverride);
	pClass->AddField("IsPreemptive", FieldType_Bool, nullptr, IsPreemptive_s, nullptr, nullptr, bOverride);
	pClass->AddField("PauseAllPreemptiveFunction", FieldType_Bool, PauseAllPreemptiveFunction_s, IsAllPreemptiveFunctionPaused_s, nullptr, nullptr, bOverride);
	pClass->AddField("filename", FieldType_String, nullptr, GetFileName_s, nullptr, nullptr, bOverride);
	pClass->AddField("DebugTraceLevel", FieldType_Int, SetDebugTraceLevel_s, GetDebugTraceLevel_s, nullptr, nullptr, bOverride);
	return 0;
}
} // namespace QEL
