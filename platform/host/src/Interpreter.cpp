// A small interpreter of the 4D language: the statements the plug-in sends (declarations, calls of
// host commands, function calls whose result comes back) and the methods the runner executes.
//
// Source is MacRoman text, one statement per line. Comments start with "//" or "`". Statements:
// calls (`NAME(arg;arg)` or `NAME`), assignments (`$x:=expr`, `$a{i}:=expr`, `$m{r}{c}:=expr`),
// `If (expr)` / `Else` / `End if`, `While (expr)` / `End while`, `For ($i;from;to{;step})` /
// `End for`. Expressions: numbers, "strings" (with \" \\ \n \t \r), variables ($local, <>interprocess,
// process), array elements, calls, parentheses, unary minus and the operators + - * / % = # < > <= >=
// & |, evaluated strictly from left to right as 4D does (no precedence between operators).
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "HostInternal.h"

namespace tlhost {

namespace {

// The text field keeps the "$" of a local variable but not the prefix of an interprocess one. Only
// numbers and strings fill the value field. A default token is the end token, which Lex relies on
// for its sentinel.
struct CToken {
  enum EType { kEnd, kNumber, kString, kName, kLocal, kIP, kLParen, kRParen, kSemicolon, kLBrace, kRBrace, kAssign, kOp, kStar };
  EType type = kEnd;
  std::string text;
  CValue value;
};

// Bytes from 0x80 up count as letters, so accented MacRoman names work. 0xD7 is left out because
// Lex reads it as the one-byte prefix of an interprocess variable, and a name must stop in front
// of it.
bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0x80 && c != 0xD7); }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Splits one line into tokens; false with a message on a lexical error.
bool Lex(const std::string& line, std::vector<CToken>* tokens, std::string* error) {
  size_t i = 0, n = line.size();
  while (i < n) {
    unsigned char c = (unsigned char)line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // This test comes before the operators, so a single "/" still divides. A "//" inside a string
    // is not seen here, because the string branch consumes the whole literal at once.
    if (c == '`' || (c == '/' && i + 1 < n && line[i + 1] == '/')) break;
    CToken t;
    // A number token never carries a sign. In "-5" the minus is an operator token that Operand
    // later turns into a unary node.
    if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < n && isdigit((unsigned char)line[i + 1]))) {
      size_t start = i;
      bool real = false;
      while (i < n && (isdigit((unsigned char)line[i]) || line[i] == '.')) {
        if (line[i] == '.') real = true;
        ++i;
      }
      // The exponent is taken only when a digit follows the "e", with or without a sign. Thus
      // "1e5" is one real number, while "12e" gives the number 12 and then the name "e".
      if (i < n && (line[i] == 'e' || line[i] == 'E') && i + 1 < n &&
          (isdigit((unsigned char)line[i + 1]) || ((line[i + 1] == '-' || line[i + 1] == '+') && i + 2 < n && isdigit((unsigned char)line[i + 2])))) {
        real = true;
        i += 2;
        while (i < n && isdigit((unsigned char)line[i])) ++i;
      }
      std::string s = line.substr(start, i - start);
      t.type = CToken::kNumber;
      double d = strtod(s.c_str(), nullptr);
      // Whole numbers up to 2147483647 stay longints. 2147483648, or anything with a point or an
      // exponent, becomes a real.
      t.value = real || d > 2147483647.0 ? CValue::Real(d) : CValue::Long(strtol(s.c_str(), nullptr, 10));
    } else if (c == '"') {
      ++i;
      std::string s;
      bool closed = false;
      while (i < n) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\' && i < n) {
          char e = line[i++];
          s += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        } else {
          s += d;
        }
      }
      if (!closed) {
        *error = "a string is not closed";
        return false;
      }
      t.type = CToken::kString;
      t.value = CValue::Text(s);
    } else if (c == '$') {
      // Digits may directly follow the "$", which makes the parameters $1, $2 and the result $0
      // ordinary local names.
      size_t start = i++;
      while (i < n && IsNameChar((unsigned char)line[i])) ++i;
      t.type = CToken::kLocal;
      t.text = line.substr(start, i - start);
      if (t.text.size() < 2) {
        *error = "a local variable needs a name";
        return false;
      }
    } else if ((c == '<' && i + 1 < n && line[i + 1] == '>' && i + 2 < n && IsNameStart((unsigned char)line[i + 2])) ||
               (c == 0xD7 && i + 1 < n && IsNameStart((unsigned char)line[i + 1]))) {
      // The prefix is one byte for 0xD7 and two for "<>". It is not stored, so both spellings give
      // the same name; Resolve and Describe put "<>" back.
      i += c == 0xD7 ? 1 : 2;
      size_t start = i;
      while (i < n && IsNameChar((unsigned char)line[i])) ++i;
      t.type = CToken::kIP;
      t.text = line.substr(start, i - start);
    } else if (IsNameStart(c)) {
      // Names may contain spaces, so "End if" arrives as a single token and a command name of
      // several words needs no joining later. The spaces before a "(" or an operator are trimmed
      // below, so "If (" gives "If".
      size_t start = i;
      while (i < n && (IsNameChar((unsigned char)line[i]) || line[i] == ' ')) ++i;
      std::string s = line.substr(start, i - start);
      while (!s.empty() && s.back() == ' ') s.pop_back();
      t.type = CToken::kName;
      t.text = s;
    } else if (c == ':' && i + 1 < n && line[i + 1] == '=') {
      t.type = CToken::kAssign;
      i += 2;
    } else if (c == '<' || c == '>') {
      t.type = CToken::kOp;
      t.text = std::string(1, (char)c);
      ++i;
      if (i < n && line[i] == '=') {
        t.text += '=';
        ++i;
      }
    } else if (strchr("+-/=#&|%", c)) {
      t.type = CToken::kOp;
      t.text = std::string(1, (char)c);
      ++i;
    } else if (c == '*') {
      // The star has its own type because it has two uses: multiplication between operands, and a
      // lone "*" passed as an argument, which Arguments recognizes.
      t.type = CToken::kStar;
      t.text = "*";
      ++i;
    } else if (c == '(' || c == ')' || c == ';' || c == '{' || c == '}') {
      t.type = c == '(' ? CToken::kLParen : c == ')' ? CToken::kRParen : c == ';' ? CToken::kSemicolon : c == '{' ? CToken::kLBrace : CToken::kRBrace;
      ++i;
    } else {
      *error = std::string("unexpected character '") + (char)c + "'";
      return false;
    }
    tokens->push_back(std::move(t));
  }
  // Each successful result ends with this end token. The parser can therefore look at a token
  // without checking for an empty list, and Parse recognizes a blank or comment line by a token
  // count of 1.
  tokens->push_back(CToken{});
  return true;
}

// A recursive descent parser for the tokens of one line. It stamps that line's number into each
// node it makes, so that errors found at run time can name the source line.
class CParser {
 public:
  CParser(const std::vector<CToken>& tokens, int line) : fTokens(tokens), fLine(line) {}

  // Builds a tree that leans left: after each operator, what has been read so far becomes the left
  // child. "1+2*3" first gives (1+2) and then (1+2)*3, which is 9; only parentheses change the
  // grouping.
  bool Expression(std::unique_ptr<CExpr>* out) {
    std::unique_ptr<CExpr> left;
    if (!Operand(&left)) return false;
    while (Peek().type == CToken::kOp || Peek().type == CToken::kStar) {
      std::string op = Next().text;
      std::unique_ptr<CExpr> right;
      if (!Operand(&right)) return false;
      auto e = Make(CExpr::kBinary);
      e->name = op;
      e->args.push_back(std::move(left));
      e->args.push_back(std::move(right));
      left = std::move(e);
    }
    *out = std::move(left);
    return true;
  }

  // The opening parenthesis must already be consumed; the closing one is consumed here. An empty
  // list is accepted, but "(1;)" fails, since after a semicolon another value has to follow.
  bool Arguments(std::vector<std::unique_ptr<CExpr>>* args) {
    // after "(": arguments separated by ";" up to ")"
    if (Peek().type == CToken::kRParen) {
      Next();
      return true;
    }
    for (;;) {
      std::unique_ptr<CExpr> a;
      // A star directly before ";" or ")" is an option marker, not a multiplication. It becomes a
      // literal with the text "*" but no kind, so a command can tell it from the string "*".
      if (Peek().type == CToken::kStar && (Peek(1).type == CToken::kRParen || Peek(1).type == CToken::kSemicolon)) {
        Next();
        a = Make(CExpr::kLiteral);
        a->value = CValue::Text("*");
        a->value.kind = kNoKind;
      } else if (!Expression(&a)) {
        return false;
      }
      args->push_back(std::move(a));
      if (Peek().type == CToken::kSemicolon) {
        Next();
        continue;
      }
      if (Peek().type == CToken::kRParen) {
        Next();
        return true;
      }
      return Error("\";\" or \")\" expected");
    }
  }

  // Looking past the end gives the end token again, so a lookahead of one needs no bounds check.
  const CToken& Peek(size_t ahead = 0) const {
    size_t i = fPos + ahead;
    return i < fTokens.size() ? fTokens[i] : fTokens.back();
  }
  // The position never moves beyond the end token. The reference points into the token list and
  // not at the position, so Operand can go on using its token after parsing further.
  const CToken& Next() {
    const CToken& t = Peek();
    if (fPos < fTokens.size() - 1) ++fPos;
    return t;
  }
  bool AtEnd() const { return Peek().type == CToken::kEnd; }
  // The first message is kept, because it comes from the innermost place that failed. The false
  // result lets callers write "return Error(...)".
  bool Error(const std::string& message) {
    if (fError.empty()) fError = message;
    return false;
  }
  std::unique_ptr<CExpr> Make(CExpr::EType type) {
    auto e = std::make_unique<CExpr>();
    e->type = type;
    e->line = fLine;
    return e;
  }
  std::string fError;

 private:
  // Wraps a variable in an element node whose args are the array followed by its indexes:
  // "$m{2}{3}" becomes [$m, 2, 3]. The second index is appended to the existing node and not
  // nested, and a third is refused. Operand calls this only for variables and bare names, so the
  // result of a call cannot be indexed.
  bool Postfix(std::unique_ptr<CExpr>* e) {
    while (Peek().type == CToken::kLBrace) {
      Next();
      std::unique_ptr<CExpr> index;
      if (!Expression(&index)) return false;
      if (Next().type != CToken::kRBrace) return Error("\"}\" expected");
      if ((*e)->type == CExpr::kElement && (*e)->args.size() == 2) {
        (*e)->args.push_back(std::move(index));
      } else if ((*e)->type == CExpr::kElement) {
        return Error("an array has at most two dimensions");
      } else {
        auto el = Make(CExpr::kElement);
        el->args.push_back(std::move(*e));
        el->args.push_back(std::move(index));
        *e = std::move(el);
      }
    }
    return true;
  }

  // Reads one value with its sign, parentheses, arguments or indexes. The token is consumed before
  // it is checked, so on failure the parser's position is of no further use.
  bool Operand(std::unique_ptr<CExpr>* out) {
    const CToken& t = Next();
    switch (t.type) {
      case CToken::kNumber:
      case CToken::kString: {
        auto e = Make(CExpr::kLiteral);
        e->value = t.value;
        *out = std::move(e);
        return true;
      }
      case CToken::kLParen: {
        if (!Expression(out)) return false;
        if (Next().type != CToken::kRParen) return Error("\")\" expected");
        return true;
      }
      // A sign binds to the next operand only, so "-2+3" is (-2)+3, which is 1.
      case CToken::kOp:
        if (t.text == "-" || t.text == "+") {
          std::unique_ptr<CExpr> operand;
          if (!Operand(&operand)) return false;
          auto e = Make(CExpr::kUnary);
          e->name = t.text;
          e->args.push_back(std::move(operand));
          *out = std::move(e);
          return true;
        }
        return Error("\"" + t.text + "\" where a value is expected");
      case CToken::kLocal:
      case CToken::kIP: {
        auto e = Make(t.type == CToken::kLocal ? CExpr::kLocal : CExpr::kInterprocessVar);
        e->name = t.text;
        *out = std::move(e);
        return Postfix(out);
      }
      case CToken::kName: {
        if (Peek().type == CToken::kLParen) {
          Next();
          auto e = Make(CExpr::kCall);
          e->name = t.text;
          if (!Arguments(&e->args)) return false;
          *out = std::move(e);
          return true;
        }
        // Whether a bare name is a variable, a command or a method is not known while parsing. The
        // node stays a kName and CInterpreter::Call decides when it runs.
        auto e = Make(CExpr::kName);
        e->name = t.text;
        *out = std::move(e);
        return Postfix(out);
      }
      default: return Error("a value is expected");
    }
  }

  // The list is referenced, not copied, so it must outlive the parser.
  const std::vector<CToken>& fTokens;
  size_t fPos = 0;
  int fLine;
};

bool IsKeyword(const CToken& t, const char* word) { return t.type == CToken::kName && EqualIgnoringCase(t.text, word); }

// A bare name counts as a variable here because it may turn out to be a process variable. Array
// elements do not count, so they cannot drive a For loop.
bool IsVariableExpr(const CExpr& e) {
  return e.type == CExpr::kLocal || e.type == CExpr::kInterprocessVar || e.type == CExpr::kProcessVar || e.type == CExpr::kName;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parsing

bool CInterpreter::Parse(const std::string& source, const std::string& fileName, CMethodCode* code) {
  // One pass over the source builds the statement tree, with a stack of the blocks still open. On
  // failure the result is false, fError holds the place and the message, and the code object may
  // already contain the statements read before the error.
  fError.clear();
  code->name = fileName;
  code->statements.clear();
  // The raw pointer stays valid while the lists grow, because each statement is owned by a
  // unique_ptr: the pointers may move, the statements do not.
  struct COpen {
    CStatement* statement;
    bool inElse;
  };
  std::vector<COpen> open;
  auto where = [&](int line) { return (fileName.empty() ? std::string("line ") : fileName + ":") + std::to_string(line) + ": "; };
  // Gives the list that receives the next statement: the method itself or the current branch of
  // the innermost open block. It must be asked again after each opening, Else or closing.
  auto target = [&]() -> std::vector<std::unique_ptr<CStatement>>& {
    if (open.empty()) return code->statements;
    return open.back().inElse ? open.back().statement->elseBody : open.back().statement->body;
  };
  int lineNumber = 0;
  size_t pos = 0;
  // With "<=" the empty rest after a final line break is still read as a line. The loop ends
  // because pos is set to one past the end, which then exceeds the size.
  while (pos <= source.size()) {
    size_t end = source.find_first_of("\n\r", pos);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(pos, end - pos);
    pos = end + 1;
    // CR, LF and CR LF each end one line. Without this step a CR LF pair would count twice and the
    // reported line numbers would be wrong.
    if (end < source.size() && source[end] == '\r' && end + 1 < source.size() && source[end + 1] == '\n') ++pos;
    ++lineNumber;
    std::vector<CToken> tokens;
    std::string lexError;
    if (!Lex(line, &tokens, &lexError)) {
      fError = where(lineNumber) + lexError;
      return false;
    }
    if (tokens.size() == 1) continue;
    CParser p(tokens, lineNumber);
    auto statement = std::make_unique<CStatement>();
    statement->line = lineNumber;
    const CToken& first = tokens[0];
    // A message from the parser is more precise than the general one given here, so it takes
    // precedence.
    auto fail = [&](const std::string& message) {
      fError = where(lineNumber) + (p.fError.empty() ? message : p.fError);
      return false;
    };
    if (IsKeyword(first, "End if") || IsKeyword(first, "End while") || IsKeyword(first, "End for")) {
      CStatement::EType expected = IsKeyword(first, "End if") ? CStatement::kIf : IsKeyword(first, "End while") ? CStatement::kWhile : CStatement::kFor;
      // A closing keyword must match the innermost block and stand alone on its line: two tokens
      // are the keyword and the end token. It only pops the stack; no statement is stored for it.
      if (open.empty() || open.back().statement->type != expected || tokens.size() != 2) return fail("\"" + first.text + "\" without its opening");
      open.pop_back();
      continue;
    }
    if (IsKeyword(first, "Else")) {
      // The inElse flag also rejects a second Else in the same If.
      if (open.empty() || open.back().statement->type != CStatement::kIf || open.back().inElse || tokens.size() != 2)
        return fail("\"Else\" outside an If");
      open.back().inElse = true;
      continue;
    }
    if ((IsKeyword(first, "If") || IsKeyword(first, "While")) && tokens[1].type == CToken::kLParen) {
      statement->type = IsKeyword(first, "If") ? CStatement::kIf : CStatement::kWhile;
      // Only the keyword is skipped. The parentheses are read as part of the expression, so "If
      // ($a=1)&($b=2)" is one valid condition.
      p.Next();
      if (!p.Expression(&statement->expr) || !p.AtEnd()) return fail("a condition in parentheses is expected");
    } else if (IsKeyword(first, "For") && tokens[1].type == CToken::kLParen) {
      statement->type = CStatement::kFor;
      // The keyword and the "(" are both skipped, since Arguments expects to start behind the
      // parenthesis.
      p.Next();
      p.Next();
      std::vector<std::unique_ptr<CExpr>> args;
      if (!p.Arguments(&args) || !p.AtEnd() || args.size() < 3 || args.size() > 4 || !IsVariableExpr(*args[0]))
        return fail("For needs (variable;start;end{;step})");
      statement->target = std::move(args[0]);
      statement->expr = std::move(args[1]);
      statement->end = std::move(args[2]);
      if (args.size() == 4) statement->step = std::move(args[3]);
    } else {
      // The target of an assignment may be an indexed element, so the left side is first read as
      // an expression and then checked. "=" is always a comparison; only ":=" makes an assignment.
      std::unique_ptr<CExpr> e;
      if (!p.Expression(&e)) return fail("syntax error");
      if (p.Peek().type == CToken::kAssign) {
        p.Next();
        if (!IsVariableExpr(*e) && e->type != CExpr::kElement) return fail("only a variable or an array element can be assigned");
        statement->type = CStatement::kAssign;
        statement->target = std::move(e);
        if (!p.Expression(&statement->expr)) return fail("syntax error");
      } else {
        // Any expression is accepted at this point. ExecuteOne later refuses those that are
        // neither a call nor a bare name.
        statement->type = CStatement::kExpression;
        statement->expr = std::move(e);
      }
      if (!p.AtEnd()) return fail("unexpected text after the statement");
    }
    // The statement must be added to its parent before its own block is opened. In the other order
    // target() would already mean the new block, and the statement would be put inside itself.
    CStatement* raw = statement.get();
    target().push_back(std::move(statement));
    if (raw->type == CStatement::kIf || raw->type == CStatement::kWhile || raw->type == CStatement::kFor) open.push_back({raw, false});
  }
  if (!open.empty()) {
    // Reports the line where the innermost open block starts, as the end of the source would not
    // help to find it.
    fError = where(open.back().statement->line) + "a block is not closed";
    return false;
  }
  return true;
}

bool CInterpreter::ParseExpression(const std::string& source, std::unique_ptr<CExpr>* expr) {
  // The whole source has to be one expression; text left over is an error, and so is an empty
  // source. Unlike in Parse, the message has no line prefix.
  fError.clear();
  std::vector<CToken> tokens;
  std::string lexError;
  if (!Lex(source, &tokens, &lexError)) {
    fError = lexError;
    return false;
  }
  CParser p(tokens, 1);
  if (!p.Expression(expr) || !p.AtEnd()) {
    fError = p.fError.empty() ? "syntax error" : p.fError;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Running

void CInterpreter::Fail(int line, const std::string& message) {
  // The first failure is the cause. Callers that report again while the calls unwind do not
  // overwrite it.
  if (fFailed) return;
  fFailed = true;
  fError = (fFile.empty() ? std::string("line ") : fFile + ":") + std::to_string(line) + ": " + message;
}

// Each run has its own frame of local variables on the stack of the current process. The caller's
// file name and failure flag are put back at the end, so a failed method does not by itself mark
// its caller as failed: the caller learns it from the return value. fError is not restored and can
// still be read afterwards.
bool CInterpreter::Run(const CMethodCode& code, const std::vector<CValue>& params, CValue* result) {
  auto& frames = fFrames[fHost->CurrentProcess()];
  std::string savedFile = fFile;
  bool savedFailed = fFailed;
  fFile = code.name;
  fFailed = false;
  frames.emplace_back();
  frames.back().method = code.name;
  for (size_t i = 0; i < params.size(); ++i) {
    // A fixed-length string becomes a text variable, so that the parameter can later take longer
    // text.
    auto v = std::make_unique<CVar>(params[i].kind == kString ? kText : params[i].kind);
    v->Set(params[i]);
    frames.back().locals[LowerKey("$" + std::to_string(i + 1))] = std::move(v);
  }
  Execute(code.statements);
  // Methods called by the statements push and pop frames on this same stack, so the top is fetched
  // only now, when it is this method's own frame again.
  auto& top = fFrames[fHost->CurrentProcess()].back();
  if (result) {
    // The result is whatever the method left in $0, or an empty value if it never assigned it.
    auto it = top.locals.find("$0");
    *result = it == top.locals.end() ? CValue() : it->second->Get();
  }
  fFrames[fHost->CurrentProcess()].pop_back();
  bool ok = !fFailed;
  fFile = savedFile;
  fFailed = savedFailed;
  return ok;
}

// Evaluates in the running method's frame if there is one, and otherwise in a temporary frame that
// is removed afterwards. The failure flag is cleared first because Evaluate refuses to work while
// it is set; the old state is put back, and success is told by the return value alone.
bool CInterpreter::EvaluateTop(const CExpr& expr, CValue* result) {
  bool savedFailed = fFailed;
  fFailed = false;
  auto& frames = fFrames[fHost->CurrentProcess()];
  bool pushed = frames.empty();
  if (pushed) frames.emplace_back();
  bool ok = Evaluate(expr, result) && !fFailed;
  if (pushed) fFrames[fHost->CurrentProcess()].pop_back();
  fFailed = savedFailed;
  return ok;
}

bool CInterpreter::Execute(const std::vector<std::unique_ptr<CStatement>>& statements) {
  for (const auto& s : statements) {
    // The flag is tested before each statement as well, so nothing more runs once a failure is
    // recorded.
    if (fFailed || !ExecuteOne(*s)) return false;
  }
  return !fFailed;
}

bool CInterpreter::ExecuteOne(const CStatement& s) {
  switch (s.type) {
    case CStatement::kExpression: {
      CValue ignored;
      // A bare name is a call without arguments.
      if (s.expr->type == CExpr::kCall || s.expr->type == CExpr::kName) return Call(*s.expr, &ignored);
      Fail(s.line, "a statement must be a call or an assignment");
      return false;
    }
    case CStatement::kAssign: {
      CValue v;
      // The value is computed before the target is looked up or created. "$x:=$x+1" on an unknown
      // $x therefore fails as undefined and does not create it.
      if (!Evaluate(*s.expr, &v)) return false;
      return Assign(*s.target, v, s.line);
    }
    case CStatement::kIf: {
      CValue c;
      if (!Evaluate(*s.expr, &c)) return false;
      // There is no conversion: a number is not accepted as a condition.
      if (c.kind != kBoolean) {
        Fail(s.line, "If needs a boolean");
        return false;
      }
      return Execute(c.boolean ? s.body : s.elseBody);
    }
    case CStatement::kWhile:
      for (;;) {
        CValue c;
        if (!Evaluate(*s.expr, &c)) return false;
        if (c.kind != kBoolean) {
          Fail(s.line, "While needs a boolean");
          return false;
        }
        if (!c.boolean) return true;
        if (!Execute(s.body)) return false;
      }
    case CStatement::kFor: {
      CValue start, end, step = CValue::Long(1);
      // Start, end and step are evaluated once, before the first pass, so the body cannot move the
      // limit.
      if (!Evaluate(*s.expr, &start) || !Evaluate(*s.end, &end) || (s.step && !Evaluate(*s.step, &step))) return false;
      long i = start.AsLong(), last = end.AsLong(), by = step.AsLong();
      if (by == 0) {
        Fail(s.line, "a For step of 0");
        return false;
      }
      // The sign of the step chooses the direction: 1 to 10 by 3 runs with 1, 4, 7 and 10, while 5
      // to 1 by 1 runs no pass and assigns nothing. After each pass the variable is read back, so
      // a body that sets it to 6 with a step of 1 continues with 7.
      for (; by > 0 ? i <= last : i >= last; i += by) {
        if (!Assign(*s.target, CValue::Long(i), s.line) || !Execute(s.body)) return false;
        CValue now;
        if (!Evaluate(*s.target, &now)) return false;
        i = now.AsLong();
      }
      return true;
    }
  }
  return false;
}

// Finds the storage behind a variable expression. The kind and the length matter only when a new
// variable is made; an existing one is returned with the kind it has. The result is null if
// nothing is found and create is false, or if the expression is no variable.
CVar* CInterpreter::Resolve(const CExpr& e, bool create, EKind kind, int stringLength) {
  switch (e.type) {
    case CExpr::kLocal: {
      auto it = fFrames.find(fHost->CurrentProcess());
      if (it == fFrames.end() || it->second.empty()) return nullptr;
      // Only the top frame is searched, so a method does not see the locals of its caller. Keys go
      // through LowerKey, the same as the parameters bound in Run.
      auto& locals = it->second.back().locals;
      std::string key = LowerKey(e.name);
      auto v = locals.find(key);
      if (v != locals.end()) return v->second.get();
      if (!create) return nullptr;
      auto nv = std::make_unique<CVar>(kind == kNoKind ? kUndefined : kind, stringLength);
      CVar* raw = nv.get();
      locals[key] = std::move(nv);
      return raw;
    }
    case CExpr::kInterprocessVar: {
      // The prefix goes back on for the lookup, which keeps "<>x" apart from a process variable
      // "x". Creation is asked for only after a plain search found nothing.
      CVar* v = fHost->FindVariable("<>" + e.name, 0, false, kNoKind, stringLength);
      if (!v && create) v = fHost->FindVariable("<>" + e.name, 0, true, kind, stringLength);
      return v;
    }
    case CExpr::kProcessVar:
    case CExpr::kName: {
      CVar* v = fHost->FindVariable(e.name, 0, false, kNoKind, stringLength);
      if (!v && create) v = fHost->FindVariable(e.name, 0, true, kind, stringLength);
      return v;
    }
    default: return nullptr;
  }
}

namespace {

// Gives the name as it is written in the source. Locals need no case of their own, since their
// name still includes the "$".
std::string Describe(const CExpr& e) {
  switch (e.type) {
    case CExpr::kInterprocessVar: return "<>" + e.name;
    default: return e.name;
  }
}

}  // namespace

bool CInterpreter::Assign(const CExpr& target, const CValue& value, int line) {
  if (target.type == CExpr::kElement) {
    // An element can be stored only in an array that already exists; assigning never creates or
    // declares one.
    CVar* array = Resolve(*target.args[0], false, kNoKind, 255);
    if (!array || !array->IsArray()) {
      Fail(line, Describe(*target.args[0]) + " is not an array");
      return false;
    }
    CValue i, j;
    if (!Evaluate(*target.args[1], &i)) return false;
    if (target.args.size() == 3 && !Evaluate(*target.args[2], &j)) return false;
    bool ok = target.args.size() == 3 ? array->AtPut(i.AsLong(), j.AsLong(), value) : array->AtPut(i.AsLong(), value);
    if (!ok) Fail(line, "cannot store that value in " + Describe(*target.args[0]) + " at that index");
    return ok;
  }
  // The first assignment gives the variable the kind of its value, with fixed strings becoming
  // text. For an existing variable, Set decides whether the value fits.
  CVar* v = Resolve(target, true, value.kind == kString ? kText : value.kind, 255);
  if (!v) {
    Fail(line, "no variable " + Describe(target) + " here");
    return false;
  }
  if (!v->Set(value)) {
    Fail(line, "incompatible value for " + Describe(target));
    return false;
  }
  return true;
}

bool CInterpreter::Binary(const std::string& op, const CValue& a, const CValue& b, CValue* r, int line) {
  // Booleans are kept out on purpose of the test, so True+1 ends with the message that numbers are
  // needed.
  bool numbers = (a.IsNumber() || a.kind == kBoolean) && (b.IsNumber() || b.kind == kBoolean) && a.kind != kBoolean && b.kind != kBoolean;
  if (op == "&" || op == "|") {
    if (a.kind != kBoolean || b.kind != kBoolean) {
      Fail(line, "\"" + op + "\" needs booleans");
      return false;
    }
    *r = CValue::Bool(op == "&" ? (a.boolean && b.boolean) : (a.boolean || b.boolean));
    return true;
  }
  if (op == "=" || op == "#" || op == "<" || op == ">" || op == "<=" || op == ">=") {
    // Each kind of comparison is reduced to a negative, zero or positive number, and the operator
    // is applied once at the end.
    int cmp = 0;
    if (numbers) {
      double x = a.AsReal(), y = b.AsReal();
      cmp = x < y ? -1 : x > y ? 1 : 0;
    } else if (a.IsText() && b.IsText()) {
      // Text equality ignores case and marks, and is tested first so that "<=" and ">=" also hold
      // for such pairs. Only unequal texts are ordered by their lower-case keys.
      if (EqualIgnoringCaseAndMarks(a.text, b.text)) cmp = 0;
      else cmp = LowerKey(a.text) < LowerKey(b.text) ? -1 : 1;
    } else if (a.kind == kBoolean && b.kind == kBoolean && (op == "=" || op == "#")) {
      cmp = a.boolean == b.boolean ? 0 : 1;
    } else if (a.kind == kDate && b.kind == kDate) {
      // The date becomes one number with the year in front, so comparing numbers compares dates:
      // year 2024, month 3, day 5 gives 20240305.
      long x = a.date.year * 10000L + a.date.month * 100 + a.date.day, y = b.date.year * 10000L + b.date.month * 100 + b.date.day;
      cmp = x < y ? -1 : x > y ? 1 : 0;
    } else {
      Fail(line, "these values cannot be compared");
      return false;
    }
    bool v = op == "=" ? cmp == 0 : op == "#" ? cmp != 0 : op == "<" ? cmp < 0 : op == ">" ? cmp > 0 : op == "<=" ? cmp <= 0 : cmp >= 0;
    *r = CValue::Bool(v);
    return true;
  }
  // Joining text has to come before the number check, which would refuse it.
  if (op == "+" && a.IsText() && b.IsText()) {
    *r = CValue::Text(a.text + b.text);
    return true;
  }
  if (!numbers) {
    Fail(line, "\"" + op + "\" needs numbers");
    return false;
  }
  bool integers = (a.kind == kLongint || a.kind == kTime) && (b.kind == kLongint || b.kind == kTime);
  // Division gives a real even for two longints: 7/2 is 3.5, and 6/3 is a real 2.
  if (op == "/") {
    if (b.AsReal() == 0) {
      Fail(line, "division by zero");
      return false;
    }
    *r = CValue::Real(a.AsReal() / b.AsReal());
    return true;
  }
  if (op == "%") {
    // The zero test is made on the converted divisor, as a real such as 0.4 can become 0 as a
    // long.
    if (b.AsLong() == 0) {
      Fail(line, "division by zero");
      return false;
    }
    *r = CValue::Long(a.AsLong() % b.AsLong());
    return true;
  }
  // Only +, - and * are left here. They are computed in 64 bits, and a result outside the longint
  // range turns into a real: 2147483647+1 gives the real 2147483648. Time values take this path
  // too and yield a plain number.
  if (integers) {
    long long x = a.longint, y = b.longint;
    long long v = op == "+" ? x + y : op == "-" ? x - y : x * y;
    if (v >= -2147483647LL - 1 && v <= 2147483647LL) {
      *r = CValue::Long((long)v);
      return true;
    }
    *r = CValue::Real((double)v);
    return true;
  }
  double x = a.AsReal(), y = b.AsReal();
  *r = CValue::Real(op == "+" ? x + y : op == "-" ? x - y : x * y);
  return true;
}

// Does nothing once a failure is recorded, so the rest of an expression is not run after an error
// in its first part.
bool CInterpreter::Evaluate(const CExpr& e, CValue* r) {
  if (fFailed) return false;
  switch (e.type) {
    case CExpr::kLiteral: *r = e.value; return true;
    case CExpr::kLocal:
    case CExpr::kInterprocessVar:
    case CExpr::kProcessVar: {
      CVar* v = Resolve(e, false, kNoKind, 255);
      if (!v || v->Kind() == kUndefined) {
        Fail(e.line, "the variable " + Describe(e) + " is undefined");
        return false;
      }
      // An array named without an index stands for its current element number, not for its
      // contents.
      if (v->IsArray()) {
        *r = CValue::Long(v->Current());
        return true;
      }
      *r = v->Get();
      return true;
    }
    case CExpr::kName: return Call(e, r);
    case CExpr::kCall: return Call(e, r);
    case CExpr::kElement: {
      CVar* array = Resolve(*e.args[0], false, kNoKind, 255);
      if (!array || !array->IsArray()) {
        Fail(e.line, Describe(*e.args[0]) + " is not an array");
        return false;
      }
      CValue i, j;
      if (!Evaluate(*e.args[1], &i)) return false;
      // With two indexes the array must be two-dimensional, and At is given both without a range
      // check here. With one index it must not be, and the index may run from 0 to the size, since
      // arrays have an element zero.
      if (e.args.size() == 3) {
        if (!Evaluate(*e.args[2], &j)) return false;
        if (array->Kind() != kArray2D) {
          Fail(e.line, Describe(*e.args[0]) + " has one dimension");
          return false;
        }
        *r = array->At(i.AsLong(), j.AsLong());
        return true;
      }
      if (array->Kind() == kArray2D) {
        Fail(e.line, "a row of " + Describe(*e.args[0]) + " is no value");
        return false;
      }
      if (i.AsLong() < 0 || i.AsLong() > array->Size()) {
        Fail(e.line, "index " + std::to_string(i.AsLong()) + " out of range of " + Describe(*e.args[0]));
        return false;
      }
      *r = array->At(i.AsLong());
      return true;
    }
    case CExpr::kUnary: {
      CValue v;
      if (!Evaluate(*e.args[0], &v)) return false;
      if (!v.IsNumber()) {
        Fail(e.line, "a sign needs a number");
        return false;
      }
      // A negated real stays real and other numbers become longints. A plus sign leaves both value
      // and kind unchanged.
      if (e.name == "-") *r = v.kind == kReal ? CValue::Real(-v.real) : CValue::Long(-v.longint);
      else *r = v;
      return true;
    }
    case CExpr::kBinary: {
      CValue a, b;
      // Both sides are evaluated before the operator is looked at, so "&" and "|" do not stop
      // early: "($i<=$n)&($a{$i}=1)" reads the element even when the first part is false, and an
      // index out of range fails.
      if (!Evaluate(*e.args[0], &a) || !Evaluate(*e.args[1], &b)) return false;
      return Binary(e.name, a, b, r, e.line);
    }
  }
  return false;
}

// Names are tried in a fixed order: host command, plug-in command, method, and last, for a bare
// name only, a process variable. A variable that shares its name with one of the others is
// therefore not reached by this path.
bool CInterpreter::Call(const CExpr& call, CValue* result) {
  *result = CValue();
  // A bare name is a process variable unless a command or method has that name.
  CCallContext ctx;
  ctx.fInterpreter = this;
  // The arguments are handed over unevaluated. The command fetches each one through the context,
  // as a value or as a variable it can fill.
  ctx.fArgs = &call.args;
  {
    CCommandBody* body = fHost->HostCommand(call.name);
    if (body) {
      (*body)(ctx);
      if (ctx.fFailed) {
        Fail(call.line, ctx.fError);
        return false;
      }
      *result = ctx.fResult;
      return !fFailed;
    }
  }
  if (const CCommandInfo* command = fHost->Command(call.name)) {
    // An area is not callable as a command, so for it the search goes on with methods and
    // variables.
    if (!command->IsArea()) return CallPluginCommand(*command, call, result);
  }
  if (fHost->HasMethod(call.name)) {
    std::vector<CValue> params;
    // Arguments are evaluated in the caller's frame before the method starts. The method receives
    // values and cannot change the caller's variables through them.
    for (const auto& a : call.args) {
      CValue v;
      if (!Evaluate(*a, &v)) return false;
      params.push_back(v);
    }
    CValue r;
    if (!fHost->CallMethod(call.name, params, &r)) {
      Fail(call.line, "the method " + call.name + " failed: " + fHost->StatementError());
      return false;
    }
    *result = r;
    return true;
  }
  if (call.type == CExpr::kName) {
    CExpr var;
    // The new node type matters: Evaluate sends a kName straight back to this method, while a
    // kProcessVar is looked up as a variable.
    var.type = CExpr::kProcessVar;
    var.name = call.name;
    var.line = call.line;
    return Evaluate(var, result);
  }
  Fail(call.line, "unknown command or method " + call.name);
  return false;
}

// Turns each argument into what its parameter code asks for, calls the plug-in by slot and copies
// written array elements back. Variables are passed as themselves, so the plug-in can change them
// directly; other expressions are passed as values.
bool CInterpreter::CallPluginCommand(const CCommandInfo& command, const CExpr& call, CValue* result) {
  if (call.args.size() != command.codes.size()) {
    Fail(call.line, command.name + " takes " + std::to_string(command.codes.size()) + " parameters");
    return false;
  }
  std::vector<CArg> args;
  // These own the temporary variables that args and backs point to, and must live until the
  // write-back is done. Being held by unique_ptr, they stay in place when the list grows.
  std::vector<std::unique_ptr<CVar>> elements;  // array elements passed as variables
  struct CElementBack {
    size_t arg;
    CVar* element;
  };
  std::vector<CElementBack> backs;
  for (size_t i = 0; i < call.args.size(); ++i) {
    const CExpr& a = *call.args[i];
    uint8_t code = command.codes[i];
    // The low six bits of the code are the kind. Bit 0x80 says that the parameter is read, and bit
    // 0x40 makes an array element be written back. A parameter without a kind counts as read.
    EKind kind = (EKind)(code & 0x3F);
    bool reads = (code & 0x80) != 0 || kind == kNoKind;
    // A bare name is a variable only if no command or method has that name, which matches the
    // order used in Call.
    bool isVariable = a.type == CExpr::kLocal || a.type == CExpr::kInterprocessVar || a.type == CExpr::kProcessVar ||
                      (a.type == CExpr::kName && !fHost->Command(a.name) && !fHost->HasMethod(a.name) &&
                       !fHost->HostCommand(a.name));
    if (isVariable) {
      CVar* v = Resolve(a, false, kNoKind, 255);
      // A parameter that is read needs a defined variable. One that is only written may name a new
      // variable, which is created below with the kind of the parameter.
      if ((!v || v->Kind() == kUndefined) && reads) {
        Fail(a.line, "the variable " + Describe(a) + " is undefined");
        return false;
      }
      if (!v) v = Resolve(a, true, kind == kNoKind ? kUndefined : kind, 255);
      args.emplace_back(v);
      continue;
    }
    // An element is not a variable of its own, so the plug-in works on a temporary copy.
    // Evaluating it first also checks the array and, for one dimension, the index.
    if (a.type == CExpr::kElement && (code & 0x40)) {
      CValue current;
      if (!Evaluate(a, &current)) return false;
      auto element = std::make_unique<CVar>(current.kind == kString ? kString : current.kind);
      element->Set(current);
      args.emplace_back(element.get());
      backs.push_back({i, element.get()});
      elements.push_back(std::move(element));
      continue;
    }
    CValue v;
    if (!Evaluate(a, &v)) return false;
    args.emplace_back(v);
  }
  long r = fHost->Call(command.slot, args);
  // A problem with the call itself is reported before the write-back, so the array elements keep
  // their old values in that case.
  if (!fHost->CallProblem().empty()) {
    Fail(call.line, fHost->CallProblem());
    return false;
  }
  // The copies are stored in argument order, so if the same element was passed twice the later one
  // remains.
  for (const CElementBack& b : backs) {
    if (!Assign(*call.args[b.arg], b.element->Get(), call.line)) return false;
  }
  *result = CValue::Long(r);
  return true;
}

// ---------------------------------------------------------------------------------------------
// CCallContext

long CCallContext::Count() const { return fArgs ? (long)fArgs->size() : 0; }

// Indexes start at 1. The argument is evaluated anew at each request, so asking twice runs a call
// inside it twice. On failure an empty value comes back, and the command has to look at fFailed to
// notice it.
CValue CCallContext::Value(long index) {
  CValue v;
  if (index < 1 || index > Count()) {
    Fail("parameter " + std::to_string(index) + " is missing");
    return v;
  }
  if (!fInterpreter->Evaluate(*(*fArgs)[(size_t)index - 1], &v)) {
    fFailed = true;
    // The interpreter's message already names the line. It stays in force when Call passes it on,
    // because the interpreter keeps its first error.
    if (fError.empty()) fError = fInterpreter->Error();
  }
  return v;
}

// With kNoKind only an existing variable is accepted; with any other kind a missing one is
// created. An existing variable may have a different kind from createAs, so a command that needs a
// certain kind must check it.
CVar* CCallContext::Variable(long index, EKind createAs, int stringLength) {
  if (index < 1 || index > Count()) {
    Fail("parameter " + std::to_string(index) + " is missing");
    return nullptr;
  }
  const CExpr& e = *(*fArgs)[(size_t)index - 1];
  if (!IsVariableExpr(e)) {
    Fail("parameter " + std::to_string(index) + " must be a variable");
    return nullptr;
  }
  CVar* v = fInterpreter->Resolve(e, createAs != kNoKind, createAs, stringLength);
  if (!v) Fail("the variable " + Describe(e) + " is undefined");
  return v;
}

// A missing argument or one that is no variable gives an empty name and, unlike in Variable, does
// not make the command fail.
std::string CCallContext::VariableName(long index) const {
  if (index < 1 || index > Count()) return "";
  const CExpr& e = *(*fArgs)[(size_t)index - 1];
  if (!IsVariableExpr(e)) return "";
  return Describe(e);
}

void CCallContext::Fail(const std::string& message) {
  // As in the interpreter, the first message is kept and later ones are dropped.
  if (!fFailed) fError = message;
  fFailed = true;
}

CHost& CCallContext::Host() { return fInterpreter->Host(); }

}  // namespace tlhost
