/*
 * Runs the same checks on a writer of Lua-style text over two buffer types, comparing the complete
 * output. A name is held until the next value or table; entries inside a table end with a comma,
 * while top-level ones get none. Str turns either buffer into a std::string, so both types share
 * the expectations.
 */
#include "qel/runtime/QELWriter.h"

#include "util/StringBuilder.h"

#include <gtest/gtest.h>

using namespace QEL;

namespace
{
template <class Buffer> std::string Str(const Buffer& b) { return std::string(b.str() ? b.str() : "", (size_t)b.size()); }
// std::string has no str() member, so the generic version would not compile for it.
template <> std::string Str<std::string>(const std::string& b) { return b; }

template <class Buffer> class WriterTest : public ::testing::Test
{
};
typedef ::testing::Types<std::string, KelmEngine::StringBuilder> BufferTypes;
TYPED_TEST_SUITE(WriterTest, BufferTypes);

TYPED_TEST(WriterTest, MessageSequences)
{
	CQELWriterT<TypeParam> w;
	w.WriteName("msg");
	w.BeginTable();
	w.WriteName("code");
	w.WriteValue(200);
	w.WriteName("rcode");
	w.WriteValue(0.0);
	w.WriteName("pos");
	w.BeginTable();
	w.WriteValue(1);
	w.WriteValue(2.5);
	w.EndTable();
	w.WriteName("s");
	// The explicit length 5 carries the embedded zero byte, which comes out as \000.
	w.WriteValue("a\"b\0c", 5, true);
	w.WriteName("end", true);
	// The cast selects the string overload; a null string is written as nil.
	w.WriteValue((const char*)nullptr);
	w.EndTable();
	w.WriteParamDelimiter();
	EXPECT_EQ("msg={code=200,rcode=0,pos={1,2.5,},s=\"a\\\"b\\000c\",[\"end\"]=nil,};", Str(w.ToString()));
}

TYPED_TEST(WriterTest, PositionalAndNilAtTop)
{
	CQELWriterT<TypeParam> w;
	w.BeginTable();
	w.BeginTable();
	w.WriteValue(1);
	w.EndTable();
	w.EndTable();
	EXPECT_EQ("{{1,},}", Str(w.ToString()));
	CQELWriterT<TypeParam> n;
	n.WriteName("msg");
	n.WriteNil();
	EXPECT_EQ("msg=nil", Str(n.ToString()));
	// a null name leaves the pending name in place
	CQELWriterT<TypeParam> p;
	p.WriteName("a");
	p.WriteName(nullptr);
	p.WriteValue("raw", false);
	EXPECT_EQ("a=raw", Str(p.ToString()));
}

TYPED_TEST(WriterTest, CallerBufferAndConstants)
{
	TypeParam buffer("x=");
	{
		CQELWriterT<TypeParam> w(buffer, 64);
		w.WriteValue(0.5);
		// The block extends the buffer in place, so the two bytes filled here follow "x=0.5".
		char* block = w.AddMemBlock(2);
		block[0] = ';';
		block[1] = ';';
		EXPECT_EQ(nullptr, w.AddMemBlock(0));
	}
	EXPECT_EQ("x=0.5;;", Str(buffer));
	{
		CQELWriterT<TypeParam> w(buffer, 0);
		// Reset also empties the caller's buffer, dropping the earlier "x=0.5;;".
		w.Reset();
	}
	EXPECT_EQ(0u, (size_t)buffer.size());
	EXPECT_EQ("msg=nil;", Str(CQELWriterT<TypeParam>::GetNilMessage()));
	EXPECT_EQ("msg={};", Str(CQELWriterT<TypeParam>::GetEmptyMessage()));
}
} // namespace
