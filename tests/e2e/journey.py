#!/usr/bin/python3
"""A new user's journey with the product as the README starts it, driven from outside.

Every instance is started with the README's own command (scripts/run_app.sh, --phone for the phone,
--no-build after the build), each in fresh home and data folders, against the local network that
the script starts. The windows are read through the accessibility tree and driven with X input
events, as a person with a screen reader would; the clipboard goes through X selections, QR codes
are read off a screen grab. Every step is checked on the screen and leaves a picture.

    journey.py --repo <checkout> --build <build folder> --work <scratch folder> --case <case>

Cases:
  authorise  the phone creates the account, prepares the network and connects; a desktop logs in by
             its QR code (pasted into the phone, approved on the approval sheets) and connects; a
             second desktop logs in by its key text; the phone renames itself and the desktops see
             it; a desktop that logs out goes offline on the phone; everyone logs out.
  restore    the phone creates the account and a desktop joins; a second phone restores the account
             from its words and finds the network's devices.
  console    the phone creates the account and connects; a browser (headless chromium) opens the
             console address the phone shows, whose QR picture holds the pairing address it shows as
             text; the phone pastes it and approves the sheets; the console lists the phone, publishes
             a service after the phone signs it; the phone's service list shows it, the phone pins
             it and sees its details; the console removes it after the phone signs again, and the
             phone's list is empty; the documentation site's three pages open in the browser.
"""

import argparse
import os
import re
import shutil
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desk  # noqa: E402
from desk import Instance, Session, fail, wait_for  # noqa: E402

PASSWORD = "Plovera-e2e-1"
LONG = 120.0  # network preparation, registration and the first poll, on a busy machine
ONLINE = "online"
OFFLINE = "offline"


class Journey:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.pictures = os.path.join(self.work, "pictures")
        os.makedirs(self.pictures)
        self.step = 0
        self.session = Session(os.path.join(self.work, "session"), os.path.abspath(args.repo),
                               os.path.abspath(args.build))
        self.localnet = os.path.join(self.work, "localnet")
        self.mnemonic = []

    # ---- set-up

    def instance(self, name, phone=False, slot=0):
        extra = {
            # One network for every instance, on ports of its own (the README's default ports may
            # belong to a person's run on this machine).
            "PLOVERA_LOCALNET_DATA": self.localnet,
            "PLOVERA_LOCALNET_PORTS": "free",
            "BUILD_DIR": os.path.abspath(self.args.build),
            "LANG": "en_US.UTF-8",
            "TMPDIR": os.path.join(self.work, name, "tmp"),
        }
        os.makedirs(extra["TMPDIR"], exist_ok=True)
        return Instance(self.session, name, phone=phone, slot=(slot * 430, 0), extra_env=extra).start()

    def shot(self, inst, what):
        self.step += 1
        inst.picture(os.path.join(self.pictures, f"{self.step:02d}_{inst.name}_{what}.png"))

    # ---- the phone's account road

    def phone_creates_account(self, phone):
        phone.find("Your private network", timeout=LONG)
        self.shot(phone, "guide")
        phone.tap("Skip", "push button", lambda: phone.has("Create account", "push button"), "the welcome page")
        self.shot(phone, "onboarding")
        phone.tap("Create account", "push button", lambda: phone.has("Enter a password", "password text"),
                  "the password page")
        self.set_password(phone)
        self.shot(phone, "password")
        phone.tap("Continue", "push button", lambda: phone.has("Reveal mnemonic", "push button"),
                  "the back-up page")

        words = phone.tap("Reveal mnemonic", "push button", lambda: self.numbered_words(phone), "the words")
        self.mnemonic = words
        self.shot(phone, "mnemonic")
        phone.tap("Continue", "push button", lambda: phone.has("Tap the words in the right order"),
                  "the repeat page")
        for word in words:
            self.pick_word(phone, word)
        self.shot(phone, "repeat")
        wait_for("the create button to be enabled", lambda: phone.is_enabled("Create account", "push button"))
        phone.tap("Create account", "push button", lambda: phone.has("Congratulations!"), "the success page")

        address = wait_for("the account address", lambda: next(
            (t for t in phone.texts() if t.startswith("tev1")), None))
        self.shot(phone, "created")
        phone.tap("Continue", "push button", lambda: phone.has("Preparing the network"), "network preparation")
        self.network_prepared(phone)
        return address

    def set_password(self, inst):
        inst.fill("Enter a password", PASSWORD, "password text")
        inst.fill("Enter the password again", PASSWORD, "password text")

    @staticmethod
    def numbered_words(inst):
        found = {}
        for name in inst.texts():
            m = re.fullmatch(r"(\d+)\. ([a-z]+)", name)
            if m:
                found[int(m.group(1))] = m.group(2)
        if sorted(found) == list(range(1, 13)) or sorted(found) == list(range(1, 25)):
            return [found[i] for i in sorted(found)]
        return None

    def pick_word(self, phone, word):
        """Taps the word's chip among the words to pick; a tap the machine lost is tapped again, as a
        person does when the chip did not turn into its used look."""
        for _attempt in range(3):
            chips = phone.find_all(word, "push button")
            if not chips:
                fail(f"phone: no chip left to pick for '{word}'")
            before = self.selection_size(phone)
            phone.click_node(chips[0])
            try:
                wait_for(f"'{word}' to join the selection", lambda: self.selection_size(phone) > before, 5)
                return
            except desk.JourneyError:
                continue
        fail(f"phone: the chip '{word}' did not take the tap")

    @staticmethod
    def selection_size(phone):
        # The picked words stand in the selection box as buttons "<n>. <word>" (a tap removes one).
        count = 0
        for n in phone.nodes():
            try:
                if n.getRoleName() == "push button" and re.fullmatch(r"\d+\. [a-z]+", n.name or ""):
                    count += 1
            except Exception:
                pass
        return count

    def network_prepared(self, phone):
        wait_for("network preparation to succeed", lambda: self.prepared(phone), LONG)
        self.shot(phone, "network_prepared")
        phone.tap("Get started", "push button", lambda: self.device_tiles(phone), "the home's own device", LONG)
        self.shot(phone, "home")

    @staticmethod
    def prepared(phone):
        texts = phone.texts()
        if "Failed！" in texts:
            fail("phone: network preparation failed: " + " | ".join(texts))
        return "Successful！" in texts and phone.is_enabled("Get started", "push button")

    @staticmethod
    def device_tiles(inst):
        out = []
        for n in inst.nodes():
            try:
                if n.getRoleName() == "list item" and (n.name.endswith(", " + ONLINE) or n.name.endswith(", " + OFFLINE)):
                    out.append(n.name)
            except Exception:
                pass
        return out

    def own_tile(self, inst):
        """The device's name and address as its own tile shows them ("<name> (Local), <address>, ...")."""
        local = " (Local), "
        tile = wait_for(f"{inst.name}: its own tile", lambda: next(
            (t for t in self.device_tiles(inst) if local in t), None), LONG)
        name, rest = tile.split(local, 1)
        return name, rest.split(", ")[0]

    def connect(self, inst):
        inst.tap("Connect", "push button", lambda: inst.has("Disconnect", "push button"), "the tunnel", LONG)
        inst.find("Your network connection is protected", timeout=LONG)
        self.shot(inst, "connected")

    # ---- a desktop asks for authorisation

    def desktop_login(self, desktop):
        desktop.find("Authorized login", "push button", timeout=LONG)
        self.shot(desktop, "login")
        desktop.tap("Authorized login", "push button", lambda: desktop.has("Enter a password", "password text"),
                    "the password page")
        self.set_password(desktop)
        self.shot(desktop, "set_password")
        desktop.tap("Continue", "push button",
                    lambda: desktop.has("Scan the QR code with your main device to authorize this device"),
                    "the authorised login page", LONG)

    def desktop_pairing_code(self, desktop):
        code = desktop.find("QR code", timeout=LONG)
        uri = wait_for("the pairing code to be read off the screen",
                       lambda: self.read_qr(desktop, code), 60, interval=0.5)
        self.shot(desktop, "authorise_qr")
        if not uri.startswith("wc:"):
            fail(f"desktop: the QR code holds '{uri[:16]}...', not a pairing URI")
        return uri

    @staticmethod
    def read_qr(desktop, node):
        try:
            return desktop.read_qr(node)
        except desk.JourneyError:
            return None

    def open_scan_page(self, phone):
        self.back_to_home(phone)
        phone.tap("More actions", "push button", lambda: phone.has("Scan", "menu item"), "the header menu")
        phone.tap("Scan", "menu item", lambda: phone.has("Paste the pairing address", "text"), "the scan page")

    def phone_pairs(self, phone, uri):
        self.open_scan_page(phone)
        # A camera-less machine: the page says so and leads to the key text road.
        phone.find("Manual authorization", "push button")
        self.shot(phone, "scan")
        # As a person pastes it from a message: with a trailing line break.
        phone.paste_into("Paste the pairing address", uri + "\n", "text")
        phone.tap("Continue", "push button", lambda: phone.has("Connect", "dialog"), "the approval sheet", LONG)
        self.approve(phone, "Connect")
        self.approve(phone, "Auth Sub")

    def approve(self, phone, title):
        wait_for(f"phone: the '{title}' approval sheet",
                 lambda: phone.find_all(title, "dialog") and phone.has("Approve", "push button"), LONG)
        self.shot(phone, "approve_" + title.lower().replace(" ", "_"))
        phone.tap("Approve", "push button", lambda: not phone.has(title, "dialog"), f"the '{title}' sheet to close",
                  LONG)

    def desktop_main_frame(self, desktop, devices):
        desktop.find("Home", "page tab", timeout=LONG)
        wait_for(f"{desktop.name}: {devices} devices on its home",
                 lambda: len(self.device_tiles(desktop)) >= devices, LONG)
        self.shot(desktop, "home")

    def desktop_key_road(self, desktop, phone):
        desktop.tap("Key authorization", "link", lambda: desktop.has("Copy key", "push button"), "key mode")
        key = desktop.tap("Copy key", "push button", lambda: self.clipboard_with('"devicePub"'),
                          "the device key on the clipboard")
        desktop.find("Copied to clipboard!")
        self.shot(desktop, "authorise_key")

        self.open_scan_page(phone)
        phone.tap("Manual authorization", "push button",
                  lambda: phone.has("Paste the device key of the new device", "text"), "the manual page")
        phone.paste_into("Paste the device key of the new device", key + "\n", "text")
        signing = phone.tap("Generate signing key", "push button",
                            lambda: self.field_text(phone, "The signing key appears here"), "the signing key", LONG)
        copied = phone.tap("Copy signing key", "push button", lambda: self.clipboard_with('"sign"'),
                           "the signing key on the clipboard")
        self.shot(phone, "signed")
        if copied != signing.strip():
            fail("phone: the clipboard does not hold the signing key shown")

        desktop.paste_into("Paste the signing key here", copied, "text")
        self.shot(desktop, "signing_key")
        desktop.tap("Finish", "push button", lambda: desktop.has("Home", "page tab"), "the main frame", LONG)

    def clipboard_with(self, marker):
        text = self.session.clipboard().strip()
        return text if marker in text else None

    @staticmethod
    def field_text(inst, name):
        for n in inst.find_all(name, "text"):
            try:
                t = n.queryText().getText(0, -1)
                if t.strip().startswith("{"):
                    return t
            except Exception:
                pass
        return None

    def back_to_home(self, phone):
        def home_or_back():
            if self.device_tiles(phone) and not phone.has("Back", "push button"):
                return True
            backs = phone.find_all("Back", "push button")
            if backs:
                phone.click_node(backs[0])
            return False
        wait_for("phone: the home", home_or_back, 60, interval=1.0)

    # ---- the rest of the journey

    def phone_renames(self, phone, name):
        self.back_to_home(phone)
        phone.tap("Open the menu", "push button", lambda: phone.has("Console", "push button"), "the drawer")
        phone.tap("Console", "push button", lambda: phone.has("Device name", "push button"), "the console")
        phone.tap("Device name", "push button", lambda: phone.has("Device name", "text"), "the rename page")
        phone.fill("Device name", name, "text")
        self.shot(phone, "rename")
        tip = "Tip: This operation may take effect after 2 minutes!"
        phone.tap("Confirm", "push button", lambda: not phone.has(tip), "the rename to be accepted", LONG)
        self.shot(phone, "renamed")

    def sees_device(self, inst, name, state, address=None):
        """Waits until `inst` lists the device `name` (at `address` when given) as `state`."""
        def seen():
            self.refresh(inst)
            return next((t for t in self.device_tiles(inst) if t.startswith(name + ", ") and t.endswith(state)
                         and (address is None or ", " + address + ", " in t)), None)
        if inst.phone:
            self.back_to_home(inst)
        wait_for(f"{inst.name}: the device '{name}' {address or ''} {state}", seen, LONG, interval=2.0)
        self.shot(inst, f"sees_{name}_{state}")

    @staticmethod
    def refresh(inst):
        # The desktop reads the network again whenever its window gains the focus, as when a person
        # clicks into it; the phone refreshes on its own (its 60-second tick).
        if not inst.phone:
            inst.session.xdotool("windowfocus", "--sync", inst.window)

    def desktop_logs_out(self, desktop):
        question = "Logging out of the account will clear the data! Are you sure you want to exit?"
        desktop.tap("Settings", "page tab", lambda: desktop.has("Log out", "push button"), "the account settings")
        desktop.tap("Log out", "push button", lambda: desktop.has(question), "the logout question")
        self.shot(desktop, "logout")
        # The dialog's own "Log out" comes after the page's in the tree.
        confirm = desktop.find_all("Log out", "push button")[-1]
        desktop.click_node(confirm)
        desktop.find("Authorized login", "push button", timeout=LONG)
        self.shot(desktop, "logged_out")

    def phone_logs_out(self, phone):
        self.back_to_home(phone)
        phone.tap("Open the menu", "push button", lambda: phone.has("Account", "push button", exact=False),
                  "the drawer")
        phone.tap("Account", "push button", lambda: phone.has("Log out", "push button"), "the account page",
                  exact=False)
        phone.tap("Log out", "push button", lambda: len(phone.find_all("Log out", "push button")) > 1,
                  "the logout sheet")
        self.shot(phone, "logout")
        sheet = phone.find_all("Log out", "push button")[-1]
        phone.click_node(sheet)
        phone.find("Create account", "push button", timeout=LONG)
        self.shot(phone, "logged_out")

    def restore(self, phone):
        phone.find("Your private network", timeout=LONG)
        phone.tap("Skip", "push button", lambda: phone.has("Restore account", "push button"), "the welcome page")
        phone.tap("Restore account", "push button",
                  lambda: phone.has("Are you sure you want to reinstate your account?"), "the restore question")
        self.shot(phone, "restore_ask")
        hint = ("Enter mnemonics, for example:\napple river ocean garden silver window orange planet "
                "coffee forest yellow")
        phone.tap("Continue", "push button", lambda: phone.has(hint, "text"), "the words page")
        phone.fill(hint, " ".join(self.mnemonic), "text")
        wait_for("the restore button", lambda: phone.is_enabled("Continue", "push button"))
        self.shot(phone, "restore_words")
        phone.tap("Continue", "push button", lambda: phone.has("Enter a password", "password text"),
                  "the password page")
        self.set_password(phone)
        phone.tap("Continue", "push button", lambda: phone.has("Congratulations!"), "the success page", LONG)
        self.shot(phone, "restored")
        phone.tap("Continue", "push button", lambda: phone.has("Preparing the network"), "network preparation")
        self.network_prepared(phone)

    # ---- cases

    def case_authorise(self):
        phone = self.instance("phone", phone=True, slot=0)
        self.phone_creates_account(phone)
        self.connect(phone)

        desktop = self.instance("desktop", slot=1)
        self.desktop_login(desktop)
        uri = self.desktop_pairing_code(desktop)
        self.phone_pairs(phone, uri)
        self.desktop_main_frame(desktop, 2)
        self.connect(desktop)

        second = self.instance("desktop2", slot=3)
        self.desktop_login(second)
        self.desktop_key_road(second, phone)
        self.desktop_main_frame(second, 3)

        self.phone_renames(phone, "e2e-phone")
        self.sees_device(desktop, "e2e-phone", ONLINE)
        desktop_name, desktop_address = self.own_tile(desktop)
        self.sees_device(phone, desktop_name, ONLINE, desktop_address)

        self.desktop_logs_out(second)
        self.desktop_logs_out(desktop)
        # A device that logged out stops being shown online on the others.
        self.sees_device(phone, desktop_name, OFFLINE, desktop_address)
        self.phone_logs_out(phone)
        for inst in (phone, desktop, second):
            rc = inst.stop()
            if rc not in (0, None):
                fail(f"{inst.name}: run_app.sh ended with {rc}:\n{inst.log()}")
            if "read error" in inst.log():
                fail(f"{inst.name}: run_app.sh printed an error:\n{inst.log()}")

    def case_restore(self):
        phone = self.instance("phone", phone=True, slot=0)
        self.phone_creates_account(phone)
        desktop = self.instance("desktop", slot=1)
        self.desktop_login(desktop)
        uri = self.desktop_pairing_code(desktop)
        self.phone_pairs(phone, uri)
        self.desktop_main_frame(desktop, 2)
        phone_name, phone_address = self.own_tile(phone)
        desktop_name, desktop_address = self.own_tile(desktop)

        phone.stop()
        fresh = self.instance("phone2", phone=True, slot=3)
        self.restore(fresh)
        wait_for("the restored phone to list the network's devices",
                 lambda: len(self.device_tiles(fresh)) >= 3, LONG)
        self.shot(fresh, "network_devices")
        # The network it found is the account's: the first phone and the desktop, by name and address,
        # beside the restored phone's own tile. Neither of the two is connected.
        self.sees_device(fresh, phone_name, OFFLINE, phone_address)
        self.sees_device(fresh, desktop_name, OFFLINE, desktop_address)
        own_name, _ = self.own_tile(fresh)
        if own_name in (phone_name, desktop_name):
            fail(f"the restored phone took the name of another device: {own_name}")

    # ---- the management console in a browser

    def console_address(self, phone):
        """The console's login address as the phone's console page shows it."""
        self.back_to_home(phone)
        phone.tap("Open the menu", "push button", lambda: phone.has("Console", "push button"), "the drawer")
        phone.tap("Console", "push button", lambda: phone.has("Open on a computer", "push button"), "the console")
        phone.tap("Open on a computer", "push button",
                  lambda: phone.has("Open the console address in a browser on your computer"), "the address page")
        address = wait_for("the console address", lambda: next(
            (t for t in phone.texts() if t.startswith("http://127.0.0.1:") and t.endswith("/login/")), None))
        self.shot(phone, "console_address")
        return address

    def web_shot(self, browser, what):
        self.step += 1
        browser.shot(os.path.join(self.pictures, f"{self.step:02d}_browser_{what}.png"))

    def console_pairing_code(self, browser):
        uri = browser.wait("the pairing address",
                           lambda: (browser.el("#uri").get_attribute("value") or "").startswith("wc:")
                           and browser.el("#uri").get_attribute("value"))
        browser.wait("the QR picture", lambda: browser.el("#qr").get_attribute("naturalWidth") not in (None, "0"))
        self.web_shot(browser, "console_pairing")
        picture = browser.shot_of("#qr", os.path.join(self.work, "console_qr.png"))
        read = self.session.eye("qrfile", picture).strip()
        if read != uri:
            fail(f"the console's QR picture holds '{read[:24]}...', not the address it shows")
        return uri

    def console_signed_in(self, browser, phone_name):
        browser.wait("the signed-in console", lambda: browser.el("body").get_attribute("data-phase") == "ready", LONG)
        rows = browser.wait(f"the device '{phone_name}' in the console",
                            lambda: [r for r in browser.table_rows("#devices") if r and r[0] == phone_name], LONG)
        self.web_shot(browser, "console_devices")
        return rows[0]

    def console_publishes(self, browser, phone, name, port):
        browser.el("#name").send_keys(name)
        browser.select("#protocol", "http")
        browser.el("#port").send_keys(str(port))
        self.web_shot(browser, "console_publish_form")
        browser.el("#publish").click()
        browser.wait("the console to wait for the phone", lambda: browser.visible("#waiting"))
        self.approve(phone, "Sign")
        rows = browser.wait(f"'{name}' among the console's services",
                            lambda: [r for r in browser.table_rows("#services") if r and r[0] == name], LONG)
        self.web_shot(browser, "console_published")
        return rows[0]

    def console_removes(self, browser, phone, name):
        browser.el(f"button[aria-label='Remove {name}']").click()
        browser.wait("the console to wait for the phone", lambda: browser.visible("#waiting"))
        self.approve(phone, "Sign")
        browser.wait(f"'{name}' to leave the console's services", lambda: browser.visible("#no-services"), LONG)
        self.web_shot(browser, "console_removed")

    def phone_service_list(self, phone):
        self.back_to_home(phone)
        phone.tap("Pin", "push button", lambda: phone.has("Services", "dialog") or phone.has("Close", "push button"),
                  "the service list")

    def phone_pins(self, phone, name, address_line):
        self.phone_service_list(phone)
        cell = phone.find(name, "check box", timeout=LONG)
        self.shot(phone, "service_list")
        phone.click_node(cell)
        wait_for(f"phone: '{name}' pinned", lambda: any(
            n.getState().contains(desk.pyatspi.STATE_CHECKED) for n in phone.find_all(name, "check box")))
        self.shot(phone, "service_pinned")
        phone.tap("Close", "push button", lambda: not phone.has(name, "check box"), "the service list to close")
        phone.tap(name, "push button", lambda: phone.has(address_line), "the service's details", LONG)
        self.shot(phone, "service_details")
        phone.tap("Close", "push button", lambda: not phone.has(address_line), "the details to close")

    def phone_sees_no_services(self, phone, name):
        self.phone_service_list(phone)
        phone.find("Go to Console to add services", timeout=LONG)
        if phone.has(name, "check box"):
            fail(f"phone: the removed service '{name}' is still listed")
        self.shot(phone, "service_list_empty")
        phone.tap("Close", "push button", lambda: not phone.has("Go to Console to add services"),
                  "the service list to close")

    def docs_pages(self, browser):
        import configparser
        ini = configparser.ConfigParser()
        ini.read(os.path.join(self.localnet, "client.ini"))
        docs = ini["endpoints"]["docs_url"]
        for page, title in (("service", "Terms of Service"), ("policy", "Privacy Policy"),
                            ("faq", "Frequently asked questions")):
            browser.open(f"{docs}/files/{page}.html")
            browser.wait(f"the page '{title}'", lambda: browser.text("article h1") == title)
            self.web_shot(browser, "docs_" + page)

    def case_console(self):
        import browser as web
        phone = self.instance("phone", phone=True, slot=0)
        self.phone_creates_account(phone)
        self.connect(phone)
        phone_name, phone_address = self.own_tile(phone)
        phone_ip = phone_address.split("/")[0]  # the tile shows the prefix length, the pages do not
        address = self.console_address(phone)

        browser = web.Browser(os.path.join(self.work, "browser"))
        try:
            browser.open(address)
            uri = self.console_pairing_code(browser)
            self.open_scan_page(phone)
            phone.paste_into("Paste the pairing address", uri + "\n", "text")
            phone.tap("Continue", "push button", lambda: phone.has("Connect", "dialog"), "the approval sheet", LONG)
            self.approve(phone, "Connect")
            self.approve(phone, "Auth")
            device = self.console_signed_in(browser, phone_name)
            if device[1] != phone_ip:
                fail(f"the console shows the phone at {device[1]}, the phone itself {phone_address}")

            name, port = "e2e-files", 8080
            published = self.console_publishes(browser, phone, name, port)
            if published[1:] != ["http", phone_name, f"{phone_ip}:{port}", "Remove"]:
                fail(f"the console lists the service as {published}")
            self.phone_pins(phone, name, f"http:{phone_ip}:{port}")

            self.console_removes(browser, phone, name)
            self.phone_sees_no_services(phone, name)
            self.docs_pages(browser)
        finally:
            browser.quit()
        self.phone_logs_out(phone)
        rc = phone.stop()
        if rc not in (0, None):
            fail(f"phone: run_app.sh ended with {rc}:\n{phone.log()}")

    def run(self):
        self.session.start()
        try:
            getattr(self, "case_" + self.args.case)()
        except Exception:
            self.report_failure()
            raise
        finally:
            self.session.stop()
        print(f"journey {self.args.case}: passed, {self.step} pictures in {self.pictures}")

    def report_failure(self):
        traceback.print_exc()
        for inst in self.session.instances:
            try:
                self.shot(inst, "FAILED")
                seen = "on the accessibility bus" if inst.app() is not None else "NOT on the accessibility bus"
                print(f"--- {inst.name} ({seen}) shows: " + " | ".join(inst.texts()[:80]))
            except Exception as e:
                print(f"--- {inst.name}: no picture ({e})")
            print(f"--- {inst.name} run_app.sh:\n{inst.log()[-3000:]}")
            for root, _dirs, files in os.walk(inst.dir):
                for f in files:
                    if f.startswith("log_") and f.endswith(".log"):
                        with open(os.path.join(root, f), errors="replace") as fh:
                            print(f"--- {inst.name} file log {f}:\n" + "".join(fh.readlines()[-40:]))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--repo", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--case", required=True, choices=["authorise", "restore", "console"])
    Journey(p.parse_args()).run()


if __name__ == "__main__":
    main()
