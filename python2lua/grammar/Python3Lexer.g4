// Tokens of Python 3.10 source. Line breaks and indentation become NEWLINE,
// INDENT and DEDENT tokens in Python3LexerBase; brackets are counted there so
// that line breaks inside them are ignored.
lexer grammar Python3Lexer;

options { superClass = Python3LexerBase; }

tokens { INDENT, DEDENT }

@header { #include "python2lua/Python3LexerBase.h" }

STRING
    : STRING_PREFIX? ( SHORT_STRING | LONG_STRING )
    | BYTES_PREFIX ( SHORT_STRING | LONG_STRING )
    ;

NUMBER
    : INTEGER
    | FLOAT_NUMBER
    | IMAG_NUMBER
    ;

fragment INTEGER
    : DECIMAL_INTEGER
    | OCT_INTEGER
    | HEX_INTEGER
    | BIN_INTEGER
    ;

// Keywords. 'match', 'case' and '_' are soft keywords: the parser accepts
// them as names too.
AND      : 'and';
AS       : 'as';
ASSERT   : 'assert';
ASYNC    : 'async';
AWAIT    : 'await';
BREAK    : 'break';
CASE     : 'case';
CLASS    : 'class';
CONTINUE : 'continue';
DEF      : 'def';
DEL      : 'del';
ELIF     : 'elif';
ELSE     : 'else';
EXCEPT   : 'except';
FALSE    : 'False';
FINALLY  : 'finally';
FOR      : 'for';
FROM     : 'from';
GLOBAL   : 'global';
IF       : 'if';
IMPORT   : 'import';
IN       : 'in';
IS       : 'is';
LAMBDA   : 'lambda';
MATCH    : 'match';
NONE     : 'None';
NONLOCAL : 'nonlocal';
NOT      : 'not';
OR       : 'or';
PASS     : 'pass';
RAISE    : 'raise';
RETURN   : 'return';
TRUE     : 'True';
TRY      : 'try';
UNDERSCORE : '_';
WHILE    : 'while';
WITH     : 'with';
YIELD    : 'yield';

NEWLINE : ( '\r'? '\n' | '\r' | '\f' ) SPACES? { onNewLine(); };

NAME : ID_START ID_CONTINUE*;

fragment DECIMAL_INTEGER : NON_ZERO_DIGIT ( '_'? DIGIT )* | '0'+ ( '_'? '0' )*;
fragment OCT_INTEGER     : '0' [oO] ( '_'? OCT_DIGIT )+;
fragment HEX_INTEGER     : '0' [xX] ( '_'? HEX_DIGIT )+;
fragment BIN_INTEGER     : '0' [bB] ( '_'? BIN_DIGIT )+;
fragment FLOAT_NUMBER    : POINT_FLOAT | EXPONENT_FLOAT;
fragment IMAG_NUMBER     : ( FLOAT_NUMBER | DIGIT_PART ) [jJ];

DOT         : '.';
ELLIPSIS    : '...';
STAR        : '*';
OPEN_PAREN  : '(' { openBrace(); };
CLOSE_PAREN : ')' { closeBrace(); };
COMMA       : ',';
COLON       : ':';
SEMI_COLON  : ';';
POWER       : '**';
ASSIGN      : '=';
OPEN_BRACK  : '[' { openBrace(); };
CLOSE_BRACK : ']' { closeBrace(); };
OR_OP       : '|';
XOR         : '^';
AND_OP      : '&';
LEFT_SHIFT  : '<<';
RIGHT_SHIFT : '>>';
ADD         : '+';
MINUS       : '-';
DIV         : '/';
MOD         : '%';
IDIV        : '//';
NOT_OP      : '~';
OPEN_BRACE  : '{' { openBrace(); };
CLOSE_BRACE : '}' { closeBrace(); };
LESS_THAN   : '<';
GREATER_THAN : '>';
EQUALS      : '==';
GT_EQ       : '>=';
LT_EQ       : '<=';
NOT_EQ_1    : '<>';
NOT_EQ_2    : '!=';
AT          : '@';
ARROW       : '->';
WALRUS      : ':=';
ADD_ASSIGN  : '+=';
SUB_ASSIGN  : '-=';
MULT_ASSIGN : '*=';
AT_ASSIGN   : '@=';
DIV_ASSIGN  : '/=';
MOD_ASSIGN  : '%=';
AND_ASSIGN  : '&=';
OR_ASSIGN   : '|=';
XOR_ASSIGN  : '^=';
LEFT_SHIFT_ASSIGN  : '<<=';
RIGHT_SHIFT_ASSIGN : '>>=';
POWER_ASSIGN : '**=';
IDIV_ASSIGN : '//=';

SKIP_ : ( SPACES | COMMENT | LINE_JOINING ) -> skip;

// Any other character reaches the parser as a token of its own, which it
// reports as a syntax error.
UNKNOWN_CHAR : .;

fragment STRING_PREFIX : [rR] | [uU] | [fF] | [fF] [rR] | [rR] [fF];
fragment BYTES_PREFIX  : [bB] | [bB] [rR] | [rR] [bB];

fragment SHORT_STRING
    : '\'' ( STRING_ESCAPE_SEQ | ~[\\\r\n\f'] )* '\''
    | '"' ( STRING_ESCAPE_SEQ | ~[\\\r\n\f"] )* '"'
    ;

fragment LONG_STRING
    : '\'\'\'' LONG_STRING_ITEM*? '\'\'\''
    | '"""' LONG_STRING_ITEM*? '"""'
    ;

fragment LONG_STRING_ITEM : ~'\\' | STRING_ESCAPE_SEQ;
fragment STRING_ESCAPE_SEQ : '\\' . | '\\' '\r' '\n';

fragment NON_ZERO_DIGIT : [1-9];
fragment DIGIT          : [0-9];
fragment OCT_DIGIT      : [0-7];
fragment HEX_DIGIT      : [0-9a-fA-F];
fragment BIN_DIGIT      : [01];
fragment DIGIT_PART     : DIGIT ( '_'? DIGIT )*;
fragment POINT_FLOAT    : DIGIT_PART? '.' DIGIT_PART | DIGIT_PART '.';
fragment EXPONENT_FLOAT : ( DIGIT_PART | POINT_FLOAT ) [eE] [+-]? DIGIT_PART;

fragment SPACES       : [ \t]+;
fragment COMMENT      : '#' ~[\r\n\f]*;
fragment LINE_JOINING : '\\' SPACES? ( '\r'? '\n' | '\r' | '\f' );

fragment ID_START    : [_\p{L}\p{Nl}];
fragment ID_CONTINUE : ID_START | [\p{Mn}\p{Mc}\p{Nd}\p{Pc}];
