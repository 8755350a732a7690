// Python 3.10 syntax, match statement included, written from the grammar of
// the Python language reference. The translator relies on the rule names and
// shapes below: `expr` is one left-recursive rule with an alternative per
// binary precedence level, parameter lists are flat (their "=", "*" and "**"
// tokens are direct children), and the unary signs form one run before their
// operand (a run never starts right after a unary sign, which keeps the run
// unambiguous and its prediction linear). Alternatives that would share a
// leading expression (keyword arguments, slices, dict items) are factored so
// that choosing between them never looks ahead over a whole expression.
parser grammar Python3Parser;

options {
    tokenVocab = Python3Lexer;
    superClass = Python3ParserBase;
}

@header { #include "python2lua/Python3ParserBase.h" }

single_input: NEWLINE | simple_stmts | compound_stmt NEWLINE;
file_input: (NEWLINE | stmt)* EOF;
eval_input: testlist NEWLINE* EOF;

decorator: '@' dotted_name ('(' arglist? ')')? NEWLINE;
decorators: decorator+;
decorated: decorators (classdef | funcdef | async_funcdef);
async_funcdef: ASYNC funcdef;
funcdef: 'def' name parameters ('->' test)? ':' block;
parameters: '(' typedargslist? ')';

typedargslist
    : ( tfpdef ('=' test)? | '*' tfpdef? | '**' tfpdef | '/' )
      ( ',' ( tfpdef ('=' test)? | '*' tfpdef? | '**' tfpdef | '/' ) )* ','?
    ;
tfpdef: name (':' test)?;

varargslist
    : ( vfpdef ('=' test)? | '*' vfpdef? | '**' vfpdef | '/' )
      ( ',' ( vfpdef ('=' test)? | '*' vfpdef? | '**' vfpdef | '/' ) )* ','?
    ;
vfpdef: name;

stmt: simple_stmts | compound_stmt;
simple_stmts: simple_stmt (';' simple_stmt)* ';'? NEWLINE;
simple_stmt
    : expr_stmt | del_stmt | pass_stmt | flow_stmt | import_stmt
    | global_stmt | nonlocal_stmt | assert_stmt
    ;
expr_stmt
    : testlist_star_expr
      ( annassign
      | augassign (yield_expr | testlist)
      | ('=' (yield_expr | testlist_star_expr))*
      )
    ;
annassign: ':' test ('=' (yield_expr | testlist_star_expr))?;
testlist_star_expr: (test | star_expr) (',' (test | star_expr))* ','?;
augassign
    : '+=' | '-=' | '*=' | '@=' | '/=' | '%=' | '&=' | '|=' | '^='
    | '<<=' | '>>=' | '**=' | '//='
    ;
del_stmt: 'del' exprlist;
pass_stmt: 'pass';
flow_stmt: break_stmt | continue_stmt | return_stmt | raise_stmt | yield_stmt;
break_stmt: 'break';
continue_stmt: 'continue';
return_stmt: 'return' testlist_star_expr?;
yield_stmt: yield_expr;
raise_stmt: 'raise' (test ('from' test)?)?;
import_stmt: import_name | import_from;
import_name: 'import' dotted_as_names;
import_from
    : 'from' ( ('.' | '...')* dotted_name | ('.' | '...')+ )
      'import' ( '*' | '(' import_as_names ')' | import_as_names )
    ;
import_as_name: name ('as' name)?;
dotted_as_name: dotted_name ('as' name)?;
import_as_names: import_as_name (',' import_as_name)* ','?;
dotted_as_names: dotted_as_name (',' dotted_as_name)*;
dotted_name: name ('.' name)*;
global_stmt: 'global' name (',' name)*;
nonlocal_stmt: 'nonlocal' name (',' name)*;
assert_stmt: 'assert' test (',' test)?;

compound_stmt
    : if_stmt | while_stmt | for_stmt | try_stmt | with_stmt | funcdef
    | classdef | decorated | async_stmt | match_stmt
    ;
async_stmt: ASYNC (funcdef | with_stmt | for_stmt);
if_stmt: 'if' test ':' block ('elif' test ':' block)* ('else' ':' block)?;
while_stmt: 'while' test ':' block ('else' ':' block)?;
for_stmt: 'for' exprlist 'in' testlist ':' block ('else' ':' block)?;
try_stmt
    : 'try' ':' block
      ( (except_clause ':' block)+ ('else' ':' block)? ('finally' ':' block)?
      | 'finally' ':' block
      )
    ;
with_stmt
    : 'with' ( with_item (',' with_item)* | '(' with_item (',' with_item)* ','? ')' )
      ':' block
    ;
with_item: test ('as' expr)?;
except_clause: 'except' (test ('as' name)?)?;
block: simple_stmts | NEWLINE INDENT stmt+ DEDENT;

match_stmt: MATCH subject_expr ':' NEWLINE INDENT case_block+ DEDENT;
subject_expr: (test | star_expr) (',' (test | star_expr))* ','?;
case_block: CASE patterns guard? ':' block;
guard: 'if' test;
patterns: open_sequence_pattern | pattern;
pattern: as_pattern | or_pattern;
as_pattern: or_pattern 'as' pattern_capture_target;
or_pattern: closed_pattern ('|' closed_pattern)*;
closed_pattern
    : literal_pattern | capture_pattern | wildcard_pattern | value_pattern
    | group_pattern | sequence_pattern | mapping_pattern | class_pattern
    ;
literal_pattern
    : signed_number { CannotBePlusMinus() }?
    | complex_number | strings | 'None' | 'True' | 'False'
    ;
literal_expr
    : signed_number { CannotBePlusMinus() }?
    | complex_number | strings | 'None' | 'True' | 'False'
    ;
complex_number: signed_real_number ('+' | '-') imaginary_number;
signed_number: NUMBER | '-' NUMBER;
signed_real_number: real_number | '-' real_number;
real_number: NUMBER;
imaginary_number: NUMBER;
capture_pattern: pattern_capture_target;
pattern_capture_target: { CannotBeDotLpEq() }? name;
wildcard_pattern: '_';
value_pattern: attr;
attr: name ('.' name)+;
name_or_attr: name ('.' name)*;
group_pattern: '(' pattern ')';
sequence_pattern: '[' maybe_sequence_pattern? ']' | '(' open_sequence_pattern? ')';
open_sequence_pattern: maybe_star_pattern ',' maybe_sequence_pattern?;
maybe_sequence_pattern: maybe_star_pattern (',' maybe_star_pattern)* ','?;
maybe_star_pattern: star_pattern | pattern;
star_pattern: '*' (pattern_capture_target | wildcard_pattern);
mapping_pattern
    : '{' '}'
    | '{' double_star_pattern ','? '}'
    | '{' items_pattern ',' double_star_pattern ','? '}'
    | '{' items_pattern ','? '}'
    ;
items_pattern: key_value_pattern (',' key_value_pattern)*;
key_value_pattern: (literal_expr | attr) ':' pattern;
double_star_pattern: '**' pattern_capture_target;
class_pattern
    : name_or_attr '(' ')'
    | name_or_attr '(' positional_patterns ','? ')'
    | name_or_attr '(' keyword_patterns ','? ')'
    | name_or_attr '(' positional_patterns ',' keyword_patterns ','? ')'
    ;
positional_patterns: pattern (',' pattern)*;
keyword_patterns: keyword_pattern (',' keyword_pattern)*;
keyword_pattern: name '=' pattern;

test
    : or_test ('if' or_test 'else' test)?
    | lambdef
    | name ':=' test
    ;
test_nocond: or_test | lambdef_nocond;
lambdef: 'lambda' varargslist? ':' test;
lambdef_nocond: 'lambda' varargslist? ':' test_nocond;
or_test: and_test ('or' and_test)*;
and_test: not_test ('and' not_test)*;
not_test: 'not' not_test | comparison;
comparison: expr (comp_op expr)*;
comp_op: '<' | '>' | '==' | '>=' | '<=' | '<>' | '!=' | 'in' | 'not' 'in' | 'is' | 'is' 'not';
star_expr: '*' expr;

expr
    : atom_expr
    | <assoc=right> expr '**' expr
    | { CanStartSignRun() }? ('+' | '-' | '~')+ expr
    | expr ('*' | '@' | '/' | '%' | '//') expr
    | expr ('+' | '-') expr
    | expr ('<<' | '>>') expr
    | expr '&' expr
    | expr '^' expr
    | expr '|' expr
    ;

atom_expr: AWAIT? atom trailer*;
atom
    : '(' (yield_expr | testlist_comp)? ')'
    | '[' testlist_comp? ']'
    | '{' dictorsetmaker? '}'
    | name | NUMBER | strings | '...' | 'None' | 'True' | 'False'
    ;
name: NAME | '_' | MATCH | CASE;
testlist_comp: (test | star_expr) (comp_for | (',' (test | star_expr))* ','?);
trailer: '(' arglist? ')' | '[' subscriptlist ']' | '.' name;
subscriptlist: subscript_ (',' subscript_)* ','?;
subscript_: test (':' test? sliceop?)? | ':' test? sliceop?;
sliceop: ':' test?;
exprlist: (expr | star_expr) (',' (expr | star_expr))* ','?;
testlist: test (',' test)* ','?;
dictorsetmaker
    : test ( ':' test (comp_for | (',' (test ':' test | '**' expr))* ','?)
           | (comp_for | (',' (test | star_expr))* ','?)
           )
    | '**' expr (comp_for | (',' (test ':' test | '**' expr))* ','?)
    | star_expr (comp_for | (',' (test | star_expr))* ','?)
    ;
classdef: 'class' name ('(' arglist? ')')? ':' block;
arglist: argument (',' argument)* ','?;
argument: name '=' test | test comp_for? | '**' test | '*' test;
comp_iter: comp_for | comp_if;
comp_for: ASYNC? 'for' exprlist 'in' or_test comp_iter?;
comp_if: 'if' test_nocond comp_iter?;
encoding_decl: name;
yield_expr: 'yield' yield_arg?;
yield_arg: 'from' test | testlist;
strings: STRING+;
