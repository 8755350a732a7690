// Vertex declarations: strides, attribute masks and the attribute pointers
// they set (recorded, no GL context needed).
#include "renderer/VertexDeclaration.h"

#include "GLCallLog.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

// The row number is the declaration index, and bit n of a mask stands for attribute location n.
// Row 13 holds 0x8F, bits 0, 1, 2, 3 and 7, and its stride of 40 is 12 + 12 + 4 + 4 + 8 bytes.
TEST(VertexDeclarationTest, PredefinedDeclarationsStridesAndMasks)
{
	struct Case
	{
		int stride;
		uint32_t mask;
	} cases[CVertexDeclaration::kPredefinedCount] = {
		{20, 0x9}, {32, 0x89}, {48, 0xF9}, {24, 0xB}, {36, 0x8B}, {12, 0x81}, {4, 0x89}, {40, 0x99},
		{28, 0x19}, {4, 0x9}, {16, 0x3}, {20, 0x3}, {28, 0x83}, {40, 0x8F}, {12, 0x1},
	};
	for (int i = 0; i < CVertexDeclaration::kPredefinedCount; ++i)
	{
		const VertexElement* elements = CVertexDeclaration::GetPredefinedElements(i);
		// A null list ends the test here, before the constructor is handed it.
		ASSERT_NE(elements, nullptr);
		CVertexDeclaration decl(elements);
		EXPECT_EQ(decl.GetStride(), cases[i].stride) << "declaration " << i;
		EXPECT_EQ(decl.GetAttributeMask(), cases[i].mask) << "declaration " << i;
	}
	// Indices run from 0 to 14; one past the end and a negative one both give null.
	EXPECT_EQ(CVertexDeclaration::GetPredefinedElements(15), nullptr);
	EXPECT_EQ(CVertexDeclaration::GetPredefinedElements(-1), nullptr);
}

TEST(VertexDeclarationTest, ListLimits)
{
	const VertexElement empty[] = {VertexElement::End()};
	CVertexDeclaration none(empty);
	EXPECT_EQ(none.GetStride(), 0);
	EXPECT_EQ(none.GetAttributeMask(), 0u);
	EXPECT_TRUE(none.GetElements().empty());

	// twelve elements and no end marker: ten are read
	VertexElement twelve[12];
	// Offsets rise by 4, so the stride shows how far the list was read: ten elements end at 36 + 4
	// = 40, twelve would end at 48.
	for (int i = 0; i < 12; ++i)
		twelve[i] = VertexElement{0, uint16_t(i * 4), VertexElement::FLOAT1, 0, VertexElement::POSITION, 0};
	CVertexDeclaration ten(twelve);
	EXPECT_EQ(ten.GetElements().size(), 10u);
	EXPECT_EQ(ten.GetStride(), 40);
}

TEST(VertexDeclarationTest, AttributePointersFollowTheLocationTable)
{
	KelmTest::GLCallLog log(false);
	// 13: position, normal, two colours, texture coordinate
	CVertexDeclaration decl13(CVertexDeclaration::GetPredefinedElements(13));
	decl13.ApplyAttribute(nullptr);
	// Take also empties the log, so the next expectation sees just the calls made after this
	// point.
	EXPECT_EQ(log.Take(), (std::vector<std::string>{
		"VertexAttribPointer(0,3,5126,0,40,0)", "VertexAttribPointer(7,3,5126,0,40,12)",
		"VertexAttribPointer(1,4,5121,1,40,24)", "VertexAttribPointer(2,4,5121,1,40,28)",
		"VertexAttribPointer(3,2,5126,0,40,32)"}));

	// a two-float position points nothing at location 0; one-float texture coordinates are skipped
	CVertexDeclaration decl9(CVertexDeclaration::GetPredefinedElements(9));
	// The mask of declaration 9 is 0x9, so bits 0 and 3 are set even though neither element
	// produces a pointer call.
	decl9.ApplyAttribute(nullptr);
	EXPECT_TRUE(log.Take().empty());

	// a third colour feeds location 10, with a client base address
	const VertexElement colours[] = {{0, 0, VertexElement::COLOR, 0, VertexElement::COLOR_USAGE, 0},
		{0, 4, VertexElement::COLOR, 0, VertexElement::COLOR_USAGE, 1},
		{0, 8, VertexElement::COLOR, 0, VertexElement::COLOR_USAGE, 2}, VertexElement::End()};
	CVertexDeclaration three(colours);
	// Bits 1, 2 and 10: the third colour skips location 3, which belongs to the texture
	// coordinate.
	EXPECT_EQ(three.GetAttributeMask(), 0x406u);
	// The base is added to the element offsets, giving 1000, 1004 and 1008.
	three.ApplyAttribute(reinterpret_cast<const void*>(uintptr_t(1000)));
	EXPECT_EQ(log.Take(), (std::vector<std::string>{"VertexAttribPointer(1,4,5121,1,12,1000)",
		"VertexAttribPointer(2,4,5121,1,12,1004)", "VertexAttribPointer(10,4,5121,1,12,1008)"}));
}
