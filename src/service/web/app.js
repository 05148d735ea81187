// The address form: suggestions as the address is typed (GET /v1/suggest), the correction
// on the button or Enter (POST /v1/correct), the result with its parts, mark and doubts.
// Keyboard: Down/Up move through the suggestions, Enter takes the one chosen (or corrects
// when none is), Esc closes the list.
"use strict";

(function () {
  const input = document.getElementById("address");
  const list = document.getElementById("suggestions");
  const form = document.getElementById("form");
  const status = document.getElementById("status");
  const result = document.getElementById("result");

  const LEVELS = [
    ["region", "Регион"], ["district", "Район"], ["town", "Город"],
    ["locality", "Населённый пункт"], ["street", "Улица"],
  ];
  // The engine's doubts (the bits of the mark) and its lines, said in Russian.
  const DOUBT_BITS = [
    [1, "слово адреса не распознано или распознано неточно"],
    [2, "слово типа не совпадает с типом найденного объекта"],
    [4, "объект не найден, или не найдена названная улица"],
    [8, "другой объект подходит почти так же"],
  ];
  const DOUBT_LINES = [
    [/^no object of the classifier found$/, () => "объект классификатора не найден"],
    [/^word not recognised: (.*)$/, (m) => "слово не распознано: " + m[1]],
    [/^type word of no object found: (.*)$/, (m) => "слово типа без найденного объекта: " + m[1]],
    [/^street not found$/, () => "улица не найдена"],
    [/^type word disagrees: (.*) for (.*)$/, (m) => "тип «" + m[1] + "» не совпадает с объектом " + m[2]],
    [/^recognised with more typing mistakes than usual: (.*)$/,
      (m) => "распознано с большим числом опечаток, чем обычно: " + m[1]],
    [/^another object fits as well$/, () => "другой объект подходит так же"],
  ];
  const HTTP_ERRORS = {
    400: "Запрос отклонён",
    404: "Не найдено",
    413: "Слишком большой запрос",
    503: "Сервис занят или останавливается; повторите позже",
  };

  let suggestions = [];  // the last list shown
  let active = -1;       // the chosen one, -1 none
  let pending = null;    // the AbortController of the request in flight
  let timer = 0;

  function say(text, isError) {
    status.textContent = text;
    status.className = isError ? "error" : "";
  }

  function errorText(response, body) {
    const base = HTTP_ERRORS[response.status] || "Ошибка сервиса (" + response.status + ")";
    return body && body.error ? base + ": " + body.error : base;
  }

  // "СОВЕТСКАЯ УЛ" and "МУРОМ Г, ВЛАДИМИРСКАЯ ОБЛ" of a suggestion.
  function labelParts(s) {
    const texts = LEVELS.map(([key]) => s.parts[key]).filter(Boolean).map((p) => p.text);
    const main = texts.length ? texts[texts.length - 1] : s.text;
    const rest = texts.slice(0, -1).reverse().join(", ");
    return { main: s.parts.house ? main + ", Д " + s.parts.house : main, rest };
  }

  // The address a suggestion stands for, as the engines read it: its postal index (which
  // tells the object picked from a same-named one of a settlement inside the town), then
  // region first.
  function addressOf(s) {
    const texts = LEVELS.map(([key]) => s.parts[key]).filter(Boolean).map((p) => p.text);
    if (s.parts.index) texts.unshift(String(s.parts.index).padStart(6, "0"));
    if (s.parts.house) texts.push("Д " + s.parts.house);
    return texts.join(", ");
  }

  function close() {
    list.hidden = true;
    list.replaceChildren();
    input.setAttribute("aria-expanded", "false");
    input.removeAttribute("aria-activedescendant");
    suggestions = [];
    active = -1;
  }

  function choose(i) {
    active = i;
    Array.from(list.children).forEach((li, k) => li.setAttribute("aria-selected", String(k === i)));
    if (i >= 0) {
      input.setAttribute("aria-activedescendant", list.children[i].id);
      list.children[i].scrollIntoView({ block: "nearest" });
    } else {
      input.removeAttribute("aria-activedescendant");
    }
  }

  function show(items) {
    suggestions = items;
    active = -1;
    list.replaceChildren();
    items.forEach((s, i) => {
      const li = document.createElement("li");
      li.id = "suggestion-" + i;
      li.setAttribute("role", "option");
      li.setAttribute("aria-selected", "false");
      li.dataset.code = s.code;
      const { main, rest } = labelParts(s);
      const a = document.createElement("span");
      a.className = "main";
      a.textContent = main;
      const b = document.createElement("span");
      b.className = "rest";
      b.textContent = rest;
      li.append(a, b);
      // mousedown, not click: the input keeps its focus.
      li.addEventListener("mousedown", (e) => {
        e.preventDefault();
        take(i);
      });
      list.append(li);
    });
    list.hidden = items.length === 0;
    input.setAttribute("aria-expanded", String(items.length > 0));
    input.removeAttribute("aria-activedescendant");
  }

  function take(i) {
    const s = suggestions[i];
    if (!s) return;
    input.value = addressOf(s);
    close();
    input.focus();
    input.setSelectionRange(input.value.length, input.value.length);
  }

  async function suggest() {
    const q = input.value;
    if (!q.trim()) return close();
    if (pending) pending.abort();
    pending = new AbortController();
    try {
      const response = await fetch("/v1/suggest?count=10&q=" + encodeURIComponent(q),
                                   { signal: pending.signal });
      const body = await response.json().catch(() => null);
      if (q !== input.value) return;  // typed on meanwhile
      if (!response.ok) {
        close();
        return say(errorText(response, body), true);
      }
      say("");
      show(body.suggestions);
    } catch (e) {
      if (e.name !== "AbortError") say("Сервис недоступен", true);
    }
  }

  function row(tbody, name, value, code) {
    const tr = document.createElement("tr");
    for (const [text, cls] of [[name, ""], [value, ""], [code, "code"]]) {
      const td = document.createElement("td");
      td.textContent = text;
      if (cls) td.className = cls;
      tr.append(td);
    }
    tbody.append(tr);
  }

  function showResult(r) {
    document.getElementById("result-text").textContent = r.text;
    document.getElementById("result-code").textContent = r.code;
    const mark = document.getElementById("result-mark");
    mark.textContent = String(r.mark);
    mark.className = r.mark === 0 ? "sure" : "doubt";
    document.getElementById("result-mark-text").textContent =
      r.mark === 0 ? "— адрес найден уверенно" : "— есть сомнения, проверьте адрес";
    const tbody = document.querySelector("#result-parts tbody");
    tbody.replaceChildren();
    if (r.parts.index) row(tbody, "Индекс", String(r.parts.index).padStart(6, "0"), "");
    for (const [key, name] of LEVELS) {
      const p = r.parts[key];
      if (p) row(tbody, name, p.text, p.code);
    }
    for (const [key, name] of [["house", "Дом"], ["building", "Корпус"], ["flat", "Квартира"]])
      if (r.parts[key]) row(tbody, name, r.parts[key], "");
    const doubts = [];
    for (const [bit, text] of DOUBT_BITS) if (r.mark & bit) doubts.push(text);
    for (const line of r.errors || []) {
      const known = DOUBT_LINES.find(([re]) => re.test(line));
      doubts.push(known ? known[1](line.match(known[0])) : line);
    }
    const ul = document.getElementById("result-doubts");
    ul.replaceChildren(...doubts.map((d) => {
      const li = document.createElement("li");
      li.textContent = d;
      return li;
    }));
    document.getElementById("doubts-block").hidden = doubts.length === 0;
    result.hidden = false;
  }

  async function correct() {
    close();
    const address = input.value;
    if (!address.trim()) return say("Введите адрес", true);
    say("Исправляю…");
    try {
      const response = await fetch("/v1/correct", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ address }),
      });
      const body = await response.json().catch(() => null);
      if (!response.ok) return say(errorText(response, body), true);
      say("");
      showResult(body);
    } catch (e) {
      say("Сервис недоступен", true);
    }
  }

  input.addEventListener("input", () => {
    clearTimeout(timer);
    timer = setTimeout(suggest, 120);
  });
  input.addEventListener("keydown", (e) => {
    const open = !list.hidden && suggestions.length > 0;
    if (e.key === "ArrowDown" && open) {
      e.preventDefault();
      choose((active + 1) % suggestions.length);
    } else if (e.key === "ArrowUp" && open) {
      e.preventDefault();
      choose(active <= 0 ? suggestions.length - 1 : active - 1);
    } else if (e.key === "Enter" && open && active >= 0) {
      e.preventDefault();
      take(active);
    } else if (e.key === "Escape" && open) {
      e.preventDefault();
      clearTimeout(timer);
      if (pending) pending.abort();
      close();
    }
  });
  input.addEventListener("blur", () => setTimeout(close, 150));
  form.addEventListener("submit", (e) => {
    e.preventDefault();
    clearTimeout(timer);
    if (pending) pending.abort();
    correct();
  });
})();
